<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KorvanHelper</name>
    <message>
        <source>Initializing</source>
        <translation>Initialisierung</translation>
    </message>
    <message>
        <source>Hardware Error</source>
        <translation>Hardwarefehler</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Waiting To Record</source>
        <translation>Warten auf Messbeginn</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <source>Low Battery</source>
        <translation>Batterie leer</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Nicht angeschlossen</translation>
    </message>
    <message>
        <source>Unknown Device State</source>
        <translation>Unbekannter Gerätestatus</translation>
    </message>
    <message>
        <source>Resting</source>
        <translation>Ruhe</translation>
    </message>
    <message>
        <source>Very Light</source>
        <translation>Sehr Leicht</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Leicht</translation>
    </message>
    <message>
        <source>Moderate</source>
        <translation>Moderat</translation>
    </message>
    <message>
        <source>Hard</source>
        <translation>Schwer</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Inactivity</source>
        <translation>Inaktivität</translation>
    </message>
    <message>
        <source>Low Activity</source>
        <translation>Niedrige Aktivität</translation>
    </message>
    <message>
        <source>Walking</source>
        <translation>Gehen</translation>
    </message>
    <message>
        <source>March With Backpack</source>
        <translation>Marschieren mit Rucksack</translation>
    </message>
    <message>
        <source>Material Handling</source>
        <translation>Material Hantierung</translation>
    </message>
    <message>
        <source>Moderate Activity</source>
        <translation>Mittlere Aktivität</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>Sport</source>
        <translation>Sport</translation>
    </message>
    <message>
        <source>Intense Activity</source>
        <translation>Intensive Aktivität</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Am suchen</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Suche</translation>
    </message>
</context>
</TS>
