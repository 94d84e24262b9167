<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>AbsoluteAngleLineSeries</name>
        <message>
            <source>Absolute Angles Line series</source>
            <translation>Absolute Winkel (Liniendiagramm)</translation>
        </message>
        <message>
            <source>Angle [°]</source>
            <translation>Winkel [°]</translation>
        </message>
        <message>
            <source>Angle X</source>
            <translation>Winkel X</translation>
        </message>
        <message>
            <source>Angle Y</source>
            <translation>Winkel Y</translation>
        </message>
    </context>
    <context>
        <name>AccelerationEarthReferenced3D</name>
        <message>
            <source>Accelerometer earth referenced</source>
            <translation>Beschleunigung erdbezogen</translation>
        </message>
    </context>
    <context>
        <name>AccelerometerLineSeries</name>
        <message>
            <source>Acceleration [g]</source>
            <translation>Beschleunigung [g]</translation>
        </message>
        <message>
            <source>Acc. X</source>
            <translation>Beschl. X</translation>
        </message>
        <message>
            <source>Acc. Y</source>
            <translation>Beschl. Y</translation>
        </message>
        <message>
            <source>Acc. Z</source>
            <translation>Beschl. Z</translation>
        </message>
        <message>
            <source>Acc. X MPL</source>
            <translation>Beschl. X MPL</translation>
        </message>
        <message>
            <source>Acc. Y MPL</source>
            <translation>Beschl. Y MPL</translation>
        </message>
        <message>
            <source>Acc. Z MPL</source>
            <translation>Beschl. Z MPL</translation>
        </message>
    </context>
    <context>
        <name>AccelerometerLineSeriesEarthReferenced</name>
        <message>
            <source>Acceleration earth referenced for device </source>
            <translation>Erdbezogene Beschleunigung für Gerät </translation>
        </message>
        <message>
            <source>Acceleration [g]</source>
            <translation>Beschleunigung [g]</translation>
        </message>
        <message>
            <source>Acc. X</source>
            <translation>Beschl. X</translation>
        </message>
        <message>
            <source>Acc. Y</source>
            <translation>Beschl. Y</translation>
        </message>
        <message>
            <source>Acc. Z</source>
            <translation>Beschl. Z</translation>
        </message>
    </context>
    <context>
        <name>AirPressureLineSeries</name>
        <message>
            <source>Air Pressure Line series for device </source>
            <translation>Luftdruck (Liniendiagramm) für Gerät </translation>
        </message>
        <message>
            <source>[mbar] / [m]</source>
            <translation>[mbar] / [m]</translation>
        </message>
        <message>
            <source>Air Pres.</source>
            <translation>Luftdruck</translation>
        </message>
        <message>
            <source>ASL</source>
            <translation>Höhe ü. NN</translation>
        </message>
    </context>
    <context>
        <name>AppSettings</name>
        <message>
            <source>Enable Host Announcer</source>
            <translation>Host-Ankündigung aktivieren</translation>
        </message>
        <message>
            <source>Auto Connect Bluetooth</source>
            <translation>Bluetooth automatisch verbinden</translation>
        </message>
        <message>
            <source>Cardio Shirt</source>
            <translation>Kardio-Shirt</translation>
        </message>
        <message>
            <source>The cardio shirt to connect to</source>
            <translation>Das Kardio-Shirt, mit dem verbunden wird</translation>
        </message>
        <message>
            <source>Cardio shirt BT address</source>
            <translation>BT-Adresse des Kardio-Shirts</translation>
        </message>
        <message>
            <source>Heart Rate Sensor</source>
            <translation>Herzfrequenzsensor</translation>
        </message>
        <message>
            <source>BTLE HR sensor address</source>
            <translation>BTLE-Adresse des Herzfrequenzsensors</translation>
        </message>
        <message>
            <source>Heart rate sensor address</source>
            <translation>Adresse des Herzfrequenzsensors</translation>
        </message>
        <message>
            <source>MQTT Rate</source>
            <translation>MQTT-Rate</translation>
        </message>
        <message>
            <source>The MQTT update rate in ms</source>
            <translation>Die MQTT-Aktualisierungsrate in ms</translation>
        </message>
        <message>
            <source>MQTT update rate in ms</source>
            <translation>MQTT-Aktualisierungsrate in ms</translation>
        </message>
        <message>
            <source>MQTT Broker</source>
            <translation>MQTT-Broker</translation>
        </message>
        <message>
            <source>Where live data goes (host or host:port); empty: not published</source>
            <translation>Live-Daten an Host oder Host:Port; leer: nicht senden</translation>
        </message>
        <message>
            <source>MQTT broker address</source>
            <translation>MQTT-Broker-Adresse</translation>
        </message>
        <message>
            <source>Expert Mode</source>
            <translation>Expertenmodus</translation>
        </message>
        <message>
            <source>Add debug tabs to application</source>
            <translation>Debug-Reiter zur Anwendung hinzufügen</translation>
        </message>
        <message>
            <source>Automatic Mode</source>
            <translation>Automatikmodus</translation>
        </message>
        <message>
            <source>Applied on next application start</source>
            <translation>Gilt ab dem nächsten Start</translation>
        </message>
    </context>
    <context>
        <name>AthleteConfigDialog</name>
        <message>
            <source>Athlete Configuration</source>
            <translation>Athletenkonfiguration</translation>
        </message>
        <message>
            <source>Athletes cannot be created in this build.</source>
            <translation>Athleten können in dieser Version nicht angelegt werden.</translation>
        </message>
        <message>
            <source>Please enter a Athlete name</source>
            <translation>Bitte geben Sie einen Athletennamen ein</translation>
        </message>
        <message>
            <source>Athlete name</source>
            <translation>Name des Athleten</translation>
        </message>
        <message>
            <source>Left Sensor</source>
            <translation>Linker Sensor</translation>
        </message>
        <message>
            <source>Right Sensor</source>
            <translation>Rechter Sensor</translation>
        </message>
        <message>
            <source>Select</source>
            <translation>Auswählen</translation>
        </message>
        <message>
            <source>Release</source>
            <translation>Freigeben</translation>
        </message>
    </context>
    <context>
        <name>AthleteSensors</name>
        <message>
            <source>Left Foot Sensor</source>
            <translation>Sensor linker Fuß</translation>
        </message>
        <message>
            <source>Right Foot Sensor</source>
            <translation>Sensor rechter Fuß</translation>
        </message>
    </context>
    <context>
        <name>AthletesList</name>
        <message>
            <source>No athletes yet</source>
            <translation>Noch keine Athleten</translation>
        </message>
        <message>
            <source>Delete Kit Assignment</source>
            <translation>Kit-Zuordnung löschen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following kit assignment?</source>
            <translation>Möchten Sie die folgende Kit-Zuordnung wirklich löschen?</translation>
        </message>
    </context>
    <context>
        <name>BeaconReceiver</name>
        <message>
            <source>Beacon reports cannot be received on port %1 (%2). Check that no other program uses the port.</source>
            <translation>Beacon-Meldungen können auf Port %1 nicht empfangen werden (%2). Prüfen Sie, ob ein anderes Programm den Port verwendet.</translation>
        </message>
    </context>
    <context>
        <name>BeltSelectionDialog</name>
        <message>
            <source>Heartrate Belt selection</source>
            <translation>Auswahl des Herzfrequenzgurts</translation>
        </message>
        <message>
            <source> unassigned heart rate belts</source>
            <translation> nicht zugeordnete Herzfrequenzgurte</translation>
        </message>
        <message>
            <source>No unassigned heart rate belts</source>
            <translation>Keine nicht zugeordneten Herzfrequenzgurte</translation>
        </message>
        <message>
            <source>Please release or scan for new heart rate belts.</source>
            <translation>Bitte geben Sie Herzfrequenzgurte frei oder suchen Sie nach neuen.</translation>
        </message>
    </context>
    <context>
        <name>CardioShirt</name>
        <message>
            <source>Cardio shirt</source>
            <translation>Kardio-Shirt</translation>
        </message>
        <message>
            <source>The cardio shirt&apos;s measurement could not be stored in %1. Check the free space and the rights of the session folder; the next start makes a new measurement.</source>
            <translation>Die Messung des Kardio-Shirts konnte nicht in %1 gespeichert werden. Prüfen Sie den freien Speicherplatz und die Rechte des Sitzungsordners; der nächste Start legt eine neue Messung an.</translation>
        </message>
    </context>
    <context>
        <name>CloudSyncObject</name>
        <message>
            <source>its meta file on the share cannot be read</source>
            <translation>seine Metadatei auf der Freigabe ist nicht lesbar</translation>
        </message>
        <message>
            <source>it could not be packed for upload</source>
            <translation>es konnte nicht für das Hochladen gepackt werden</translation>
        </message>
        <message>
            <source>%1 cannot be written</source>
            <translation>%1 kann nicht geschrieben werden</translation>
        </message>
        <message>
            <source>the download cannot be stored in %1: %2</source>
            <translation>der Download kann nicht in %1 gespeichert werden: %2</translation>
        </message>
        <message>
            <source>the downloaded copy could not be installed</source>
            <translation>die heruntergeladene Kopie konnte nicht installiert werden</translation>
        </message>
        <message>
            <source>the share&apos;s copy cannot be kept in %1</source>
            <translation>die Kopie der Freigabe kann nicht in %1 aufbewahrt werden</translation>
        </message>
        <message>
            <source>the share holds %1 of its %2 bytes</source>
            <translation>die Freigabe hat %1 seiner %2 Bytes</translation>
        </message>
        <message>
            <source>upload of %1: %2</source>
            <translation>Hochladen von %1: %2</translation>
        </message>
        <message>
            <source>the share announced %1 bytes, more than the %2 it lists for it</source>
            <translation>die Freigabe kündigte %1 Bytes an, mehr als die %2, die sie dafür auflistet</translation>
        </message>
        <message>
            <source>the share sent more than the %1 bytes it lists for it</source>
            <translation>die Freigabe sandte mehr als die %1 Bytes, die sie dafür auflistet</translation>
        </message>
        <message>
            <source>the share lists no size for it and sent more than %1 bytes, the most taken without one</source>
            <translation>die Freigabe listet keine Größe dafür auf und sandte mehr als %1 Bytes, das Höchste, was ohne sie angenommen wird</translation>
        </message>
        <message>
            <source>download of %1: %2; nothing of it was kept</source>
            <translation>Herunterladen von %1: %2; nichts davon wurde behalten</translation>
        </message>
    </context>
    <context>
        <name>CloudSyncWorker</name>
        <message>
            <source>Cloud idle</source>
            <translation>Cloud inaktiv</translation>
        </message>
        <message>
            <source>Sync: Checking remote Session</source>
            <translation>Sync: Entfernte Sitzung wird geprüft</translation>
        </message>
        <message>
            <source>Sync: Creating remote Session</source>
            <translation>Sync: Entfernte Sitzung wird angelegt</translation>
        </message>
        <message>
            <source>Sync: Remote Session exists</source>
            <translation>Sync: Entfernte Sitzung vorhanden</translation>
        </message>
        <message>
            <source>Sync: Checking remote data folder</source>
            <translation>Sync: Entfernter Datenordner wird geprüft</translation>
        </message>
        <message>
            <source>Sync: Creating remote data folder</source>
            <translation>Sync: Entfernter Datenordner wird angelegt</translation>
        </message>
        <message>
            <source>Sync: Listing remote items</source>
            <translation>Sync: Entfernte Einträge werden aufgelistet</translation>
        </message>
        <message>
            <source>Sync: Download remote index, items left: </source>
            <translation>Sync: Entfernter Index wird geladen, verbleibende Einträge: </translation>
        </message>
        <message>
            <source>Sync: Merging indexes</source>
            <translation>Sync: Indizes werden zusammengeführt</translation>
        </message>
        <message>
            <source>Sync: In progress, items left: </source>
            <translation>Sync: Läuft, verbleibende Einträge: </translation>
        </message>
        <message>
            <source>Error: Failed to log in, wrong credentials?</source>
            <translation>Fehler: Anmeldung fehlgeschlagen, falsche Zugangsdaten?</translation>
        </message>
        <message>
            <source>Devices</source>
            <translation>Geräte</translation>
        </message>
        <message>
            <source>Kits</source>
            <translation>Kits</translation>
        </message>
        <message>
            <source>Data</source>
            <translation>Daten</translation>
        </message>
        <message>
            <source>Sync failed: the share listing could not be started</source>
            <translation>Sync fehlgeschlagen: Die Auflistung der Freigabe konnte nicht gestartet werden</translation>
        </message>
        <message>
            <source>Sync failed: the share does not keep the folder %1</source>
            <translation>Sync fehlgeschlagen: Die Freigabe behält den Ordner %1 nicht</translation>
        </message>
        <message>
            <source>the share does not keep the folder %1</source>
            <translation>die Freigabe behält den Ordner %1 nicht</translation>
        </message>
        <message>
            <source>the share does not answer. Check the connection and the share settings.</source>
            <translation>die Freigabe antwortet nicht. Prüfen Sie die Verbindung und die Einstellungen der Freigabe.</translation>
        </message>
        <message>
            <source>Sync failed: %1</source>
            <translation>Sync fehlgeschlagen: %1</translation>
        </message>
        <message>
            <source>the share did not create the folder %1 (HTTP %2)</source>
            <translation>die Freigabe hat den Ordner %1 nicht angelegt (HTTP %2)</translation>
        </message>
        <message>
            <source>larger than %1 KB</source>
            <translation>größer als %1 KB</translation>
        </message>
        <message>
            <source>HTTP %1</source>
            <translation>HTTP %1</translation>
        </message>
        <message>
            <source>the share&apos;s meta file %1 could not be read (%2)</source>
            <translation>die Metadatei %1 der Freigabe konnte nicht gelesen werden (%2)</translation>
        </message>
        <message>
            <source>Sync finished</source>
            <translation>Sync beendet</translation>
        </message>
        <message>
            <source>, %1 conflicts (the other copies are kept in CloudSync/Conflicts)</source>
            <translation>, %1 Konflikte (die anderen Kopien liegen in CloudSync/Conflicts)</translation>
        </message>
        <message>
            <source>no JSON object</source>
            <translation>kein JSON-Objekt</translation>
        </message>
        <message>
            <source>it does not describe the object it is named after</source>
            <translation>sie beschreibt nicht das Objekt, nach dem sie benannt ist</translation>
        </message>
        <message>
            <source>%1 %2: %3</source>
            <translation>%1 %2: %3</translation>
        </message>
        <message>
            <source>its transfer failed</source>
            <translation>die Übertragung ist fehlgeschlagen</translation>
        </message>
        <message>
            <source>; %1 other errors (first: %2)</source>
            <translation>; %1 weitere Fehler (erster: %2)</translation>
        </message>
        <message>
            <source>Sync finished with %1 errors (first: %2)</source>
            <translation>Synchronisierung mit %1 Fehlern beendet (erster: %2)</translation>
        </message>
        <message>
            <source>its &quot;Id&quot; is missing or no hexadecimal text</source>
            <translation>ihre &quot;Id&quot; fehlt oder ist kein hexadezimaler Text</translation>
        </message>
        <message>
            <source>its &quot;LocalChangeTime&quot; is missing or no decimal text</source>
            <translation>ihre &quot;LocalChangeTime&quot; fehlt oder ist kein dezimaler Text</translation>
        </message>
        <message>
            <source>its &quot;Label&quot; is missing or no text</source>
            <translation>ihr &quot;Label&quot; fehlt oder ist kein Text</translation>
        </message>
        <message>
            <source>its &quot;State&quot; is missing or no decimal text</source>
            <translation>ihr &quot;State&quot; fehlt oder ist kein dezimaler Text</translation>
        </message>
        <message>
            <source>its &quot;LocalChangeTime&quot; %1 is out of range</source>
            <translation>ihre &quot;LocalChangeTime&quot; %1 liegt außerhalb des gültigen Bereichs</translation>
        </message>
        <message>
            <source>its &quot;State&quot; %1 is no state</source>
            <translation>ihr &quot;State&quot; %1 ist kein Zustand</translation>
        </message>
        <message>
            <source>its &quot;Id&quot; is 0</source>
            <translation>ihre &quot;Id&quot; ist 0</translation>
        </message>
        <message>
            <source>the record of what was synchronised could not be written (%1)</source>
            <translation>die Aufzeichnung des Synchronisierten konnte nicht geschrieben werden (%1)</translation>
        </message>
    </context>
    <context>
        <name>Dashboard</name>
        <message>
            <source>Total</source>
            <translation>Gesamt</translation>
        </message>
        <message>
            <source>Soldier Information</source>
            <translation>Soldateninformationen</translation>
        </message>
        <message>
            <source>Gender</source>
            <translation>Geschlecht</translation>
        </message>
        <message>
            <source>Female</source>
            <translation>Weiblich</translation>
        </message>
        <message>
            <source>Male (assumed)</source>
            <translation>Männlich (angenommen)</translation>
        </message>
        <message>
            <source>Male</source>
            <translation>Männlich</translation>
        </message>
        <message>
            <source>Age</source>
            <translation>Alter</translation>
        </message>
        <message>
            <source>years</source>
            <translation>Jahre</translation>
        </message>
        <message>
            <source>Weight</source>
            <translation>Gewicht</translation>
        </message>
        <message>
            <source>Height</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Minimum HR</source>
            <translation>Minimale HF</translation>
        </message>
        <message>
            <source>Maximum HR</source>
            <translation>Maximale HF</translation>
        </message>
        <message>
            <source>Resting Energy</source>
            <translation>Grundumsatz</translation>
        </message>
        <message>
            <source>Kit statistics are not available in this build.</source>
            <translation>Kit-Statistiken sind in dieser Version nicht verfügbar.</translation>
        </message>
        <message>
            <source>Weekly Summary</source>
            <translation>Wochenübersicht</translation>
        </message>
        <message>
            <source>Range</source>
            <translation>Zeitraum</translation>
        </message>
        <message>
            <source>Energy</source>
            <translation>Energie</translation>
        </message>
        <message>
            <source>PAEE</source>
            <translation>PAEE</translation>
        </message>
        <message>
            <source>Active</source>
            <translation>Aktiv</translation>
        </message>
        <message>
            <source>HR Time</source>
            <translation>HF-Zeit</translation>
        </message>
        <message>
            <source>Distance</source>
            <translation>Distanz</translation>
        </message>
        <message>
            <source>Altitude Diff</source>
            <translation>Höhendifferenz</translation>
        </message>
        <message>
            <source>HR Min</source>
            <translation>HF min.</translation>
        </message>
        <message>
            <source>HR Max</source>
            <translation>HF max.</translation>
        </message>
        <message>
            <source>Weekly Trend</source>
            <translation>Wochentrend</translation>
        </message>
        <message>
            <source>Energy [kJ], Distance [m]</source>
            <translation>Energie [kJ], Distanz [m]</translation>
        </message>
        <message>
            <source>Heart Rate [bpm]</source>
            <translation>Herzfrequenz [bpm]</translation>
        </message>
        <message>
            <source>Energy [kJ]</source>
            <translation>Energie [kJ]</translation>
        </message>
        <message>
            <source>Distance [m]</source>
            <translation>Distanz [m]</translation>
        </message>
        <message>
            <source>HR Min [bpm]</source>
            <translation>HF min. [bpm]</translation>
        </message>
        <message>
            <source>Hourly Statistics</source>
            <translation>Stündliche Statistik</translation>
        </message>
        <message>
            <source>Ratio</source>
            <translation>Anteil</translation>
        </message>
        <message>
            <source>HR Valid Ratio</source>
            <translation>Anteil gültige HF</translation>
        </message>
        <message>
            <source>Active Ratio</source>
            <translation>Anteil aktiv</translation>
        </message>
        <message>
            <source>Activities</source>
            <translation>Aktivitäten</translation>
        </message>
        <message>
            <source>By Time</source>
            <translation>Nach Zeit</translation>
        </message>
        <message>
            <source>By PAEE</source>
            <translation>Nach PAEE</translation>
        </message>
        <message>
            <source>HR Analysis</source>
            <translation>HF-Analyse</translation>
        </message>
        <message>
            <source>Heart Rate Analysis</source>
            <translation>Herzfrequenzanalyse</translation>
        </message>
        <message>
            <source>Histogram</source>
            <translation>Histogramm</translation>
        </message>
        <message>
            <source>Distribution</source>
            <translation>Verteilung</translation>
        </message>
        <message>
            <source>Training Zones</source>
            <translation>Trainingszonen</translation>
        </message>
        <message>
            <source>Training Zones are calculated individually with the minimum and maximum heart rate. If the system can&apos;t determine the minimum heart rate, it assumes 50bpm. The default maximum heart rate of (220 - age) is overrided if any higher is found in the data

Zone Ranges are:
Resting:	 0-50%
Very Light:	50-60%
Light:	60-70%
Moderate:	70-80%
Hard:	80-90%
Maximum:	90-100%</source>
            <translation>Die Trainingszonen werden individuell aus der minimalen und maximalen Herzfrequenz berechnet. Kann das System die minimale Herzfrequenz nicht bestimmen, nimmt es 50 bpm an. Die voreingestellte maximale Herzfrequenz (220 - Alter) wird ersetzt, wenn in den Daten eine höhere vorkommt.

Zonenbereiche:
Ruhe:	 0-50%
Sehr leicht:	50-60%
Leicht:	60-70%
Moderat:	70-80%
Schwer:	80-90%
Maximum:	90-100%</translation>
        </message>
    </context>
    <context>
        <name>DatePicker</name>
        <message>
            <source>en_US</source>
            <comment>locale of the month and day names</comment>
            <translation>de_DE</translation>
        </message>
    </context>
    <context>
        <name>DateTimeField</name>
        <message>
            <source>Invalid input</source>
            <translation>Ungültige Eingabe</translation>
        </message>
    </context>
    <context>
        <name>DecaAnchor</name>
        <message>
            <source>Remove assignment</source>
            <translation>Zuordnung entfernen</translation>
        </message>
        <message>
            <source>Do you really want to remove the assigned anchor position?</source>
            <translation>Möchten Sie die zugeordnete Ankerposition wirklich entfernen?</translation>
        </message>
        <message>
            <source>Anchor </source>
            <translation>Anker </translation>
        </message>
    </context>
    <context>
        <name>DecaKitScreen</name>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Edit</source>
            <translation>Bearbeiten</translation>
        </message>
        <message>
            <source>Place dimensions</source>
            <translation>Abmessungen des Platzes</translation>
        </message>
        <message>
            <source>Delete Location</source>
            <translation>Ort löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following location configuration?</source>
            <translation>Möchten Sie die folgende Ortskonfiguration wirklich löschen?</translation>
        </message>
    </context>
    <context>
        <name>DecaKitView</name>
        <message>
            <source>Device selection</source>
            <translation>Geräteauswahl</translation>
        </message>
        <message>
            <source>No unassigned devices</source>
            <translation>Keine nicht zugeordneten Geräte</translation>
        </message>
        <message>
            <source>Identify all</source>
            <translation>Alle identifizieren</translation>
        </message>
    </context>
    <context>
        <name>DecaLocationChooser</name>
        <message>
            <source>No Locations yet</source>
            <translation>Noch keine Orte</translation>
        </message>
        <message>
            <source>This list will display all your Locations. Add one with the &quot;+&quot; button.</source>
            <translation>Diese Liste zeigt alle Ihre Orte. Fügen Sie einen mit der Schaltfläche „+“ hinzu.</translation>
        </message>
    </context>
    <context>
        <name>DecaNetworkStatsModel</name>
        <message>
            <source>RX Power (dBm)</source>
            <translation>RX-Leistung (dBm)</translation>
        </message>
        <message>
            <source>FP Power (dBm)</source>
            <translation>FP-Leistung (dBm)</translation>
        </message>
        <message>
            <source>Noise Level</source>
            <translation>Rauschpegel</translation>
        </message>
        <message>
            <source>TAG id</source>
            <translation>Transponder-ID</translation>
        </message>
        <message>
            <source>Stat</source>
            <translation>Kennzahl</translation>
        </message>
    </context>
    <context>
        <name>DetailDataPlot</name>
        <message>
            <source>Invalid HR</source>
            <translation>Ungültige HF</translation>
        </message>
        <message>
            <source>Cursor Mode</source>
            <translation>Cursormodus</translation>
        </message>
        <message>
            <source>Zoom Rectangle</source>
            <translation>Zoom-Rechteck</translation>
        </message>
        <message>
            <source>Mark HR Invalid</source>
            <translation>HF als ungültig markieren</translation>
        </message>
        <message>
            <source>Reprocess Kit</source>
            <translation>Kit neu verarbeiten</translation>
        </message>
        <message>
            <source>Counts [-]</source>
            <translation>Zählwerte [-]</translation>
        </message>
        <message>
            <source>Total Energy [kJ/min]</source>
            <translation>Energie [kJ/min]</translation>
        </message>
        <message>
            <source>Heart Rate [bpm]</source>
            <translation>Herzfrequenz [bpm]</translation>
        </message>
        <message>
            <source>Speed [m/s]</source>
            <translation>Geschwindigkeit [m/s]</translation>
        </message>
        <message>
            <source>Counts</source>
            <translation>Zählwerte</translation>
        </message>
        <message>
            <source>Activities</source>
            <translation>Aktivitäten</translation>
        </message>
        <message>
            <source>Total Energy</source>
            <translation>Gesamtenergie</translation>
        </message>
        <message>
            <source>Speed</source>
            <translation>Geschwindigkeit</translation>
        </message>
        <message>
            <source>Heart Rate</source>
            <translation>Herzfrequenz</translation>
        </message>
        <message>
            <source>Minimum Heart Rate</source>
            <translation>Minimale Herzfrequenz</translation>
        </message>
        <message>
            <source>Heart Rate Raw</source>
            <translation>Herzfrequenz (roh)</translation>
        </message>
        <message>
            <source>Zoom in to show activities</source>
            <translation>Vergrößern, um Aktivitäten zu zeigen</translation>
        </message>
    </context>
    <context>
        <name>DeviceList</name>
        <message>
            <source>No devices online</source>
            <translation>Keine Geräte online</translation>
        </message>
        <message>
            <source>Address:</source>
            <translation>Adresse:</translation>
        </message>
        <message>
            <source>Device Settings</source>
            <translation>Geräteeinstellungen</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Serial number</source>
            <translation>Seriennummer</translation>
        </message>
        <message>
            <source>Bluetooth</source>
            <translation>Bluetooth</translation>
        </message>
        <message>
            <source>Bluetooth Module Enabled</source>
            <translation>Bluetooth-Modul aktiv</translation>
        </message>
        <message>
            <source>Firmware revision</source>
            <translation>Firmware-Version</translation>
        </message>
        <message>
            <source>Battery voltage</source>
            <translation>Batteriespannung</translation>
        </message>
        <message>
            <source>Memory level</source>
            <translation>Speicherbelegung</translation>
        </message>
        <message>
            <source>Device Configuration</source>
            <translation>Gerätekonfiguration</translation>
        </message>
        <message>
            <source>Anchor / Timemaster</source>
            <translation>Anker / Zeitgeber</translation>
        </message>
        <message>
            <source>Tag</source>
            <translation>Transponder</translation>
        </message>
        <message>
            <source>Devices of this measurement</source>
            <translation>Geräte dieser Messung</translation>
        </message>
        <message>
            <source>Devices to use in measurement</source>
            <translation>Geräte für die Messung</translation>
        </message>
    </context>
    <context>
        <name>DeviceListDelegate</name>
        <message>
            <source>Calibrated: </source>
            <translation>Kalibriert: </translation>
        </message>
        <message>
            <source>(never)</source>
            <translation>(nie)</translation>
        </message>
        <message>
            <source>Disconnect Bt</source>
            <translation>BT trennen</translation>
        </message>
        <message>
            <source>Connect Bt</source>
            <translation>BT verbinden</translation>
        </message>
        <message>
            <source>Device Settings</source>
            <translation>Geräteeinstellungen</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Serial number</source>
            <translation>Seriennummer</translation>
        </message>
        <message>
            <source>Firmware revision</source>
            <translation>Firmware-Version</translation>
        </message>
        <message>
            <source>Bluetooth</source>
            <translation>Bluetooth</translation>
        </message>
        <message>
            <source>Bluetooth Module Enabled</source>
            <translation>Bluetooth-Modul aktiv</translation>
        </message>
        <message>
            <source>Device Label</source>
            <translation>Gerätebezeichnung</translation>
        </message>
        <message>
            <source>Battery voltage</source>
            <translation>Batteriespannung</translation>
        </message>
        <message>
            <source>Charging: </source>
            <translation>Ladezustand: </translation>
        </message>
        <message>
            <source>Memory level</source>
            <translation>Speicherbelegung</translation>
        </message>
        <message>
            <source>Really delete data?</source>
            <translation>Daten wirklich löschen?</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>Ja</translation>
        </message>
        <message>
            <source>Deleting data. Please wait...</source>
            <translation>Daten werden gelöscht. Bitte warten...</translation>
        </message>
        <message>
            <source>Calibration</source>
            <translation>Kalibrierung</translation>
        </message>
        <message>
            <source>Calibrate</source>
            <translation>Kalibrieren</translation>
        </message>
    </context>
    <context>
        <name>DeviceSelectionDialog</name>
        <message>
            <source>Device selection</source>
            <translation>Geräteauswahl</translation>
        </message>
        <message>
            <source> unassigned Devices</source>
            <translation> nicht zugeordnete Geräte</translation>
        </message>
        <message>
            <source>Identify all</source>
            <translation>Alle identifizieren</translation>
        </message>
        <message>
            <source>No unassigned devices</source>
            <translation>Keine nicht zugeordneten Geräte</translation>
        </message>
        <message>
            <source>Please release or connect more devices.</source>
            <translation>Bitte geben Sie Geräte frei oder schließen Sie weitere an.</translation>
        </message>
    </context>
    <context>
        <name>DeviceUpload</name>
        <message>
            <source>%1 records dropped (bad CRC)</source>
            <translation>%1 Datensätze verworfen (fehlerhafte CRC)</translation>
        </message>
        <message>
            <source>%1 bytes could not be read</source>
            <translation>%1 Bytes konnten nicht gelesen werden</translation>
        </message>
        <message>
            <source>%1 in %2 pages read; the rest was stored</source>
            <translation>%1 in %2 Seiten gelesen; der Rest wurde gespeichert</translation>
        </message>
        <message>
            <source> and </source>
            <translation> und </translation>
        </message>
        <message>
            <source>the header names no tracks of this device</source>
            <translation>der Kopf der Aufzeichnung nennt keine Spuren dieses Geräts</translation>
        </message>
        <message>
            <source>the upload could not be written to %1</source>
            <translation>der Upload konnte nicht nach %1 geschrieben werden</translation>
        </message>
        <message>
            <source>the upload has no track list</source>
            <translation>der Upload hat keine Spurenliste</translation>
        </message>
        <message>
            <source>the uploaded data could not be written (disk full?); the data stored before is kept</source>
            <translation>die hochgeladenen Daten konnten nicht geschrieben werden (Datenträger voll?); die zuvor gespeicherten Daten bleiben erhalten</translation>
        </message>
        <message>
            <source>the measurement was removed during the upload</source>
            <translation>die Messung wurde während des Uploads entfernt</translation>
        </message>
        <message>
            <source>%1 could not be moved aside</source>
            <translation>%1 konnte nicht beiseitegelegt werden</translation>
        </message>
        <message>
            <source>%1 could not be moved to %2, and the data stored before stays in %3</source>
            <translation>%1 konnte nicht nach %2 verschoben werden; die zuvor gespeicherten Daten bleiben in %3</translation>
        </message>
        <message>
            <source>%1 could not be moved to %2</source>
            <translation>%1 konnte nicht nach %2 verschoben werden</translation>
        </message>
        <message>
            <source>%1 could not be created; the data stored before is kept</source>
            <translation>%1 konnte nicht angelegt werden; die zuvor gespeicherten Daten bleiben erhalten</translation>
        </message>
        <message>
            <source>; the track list stored before stays in %1</source>
            <translation>; die zuvor gespeicherte Spurenliste bleibt in %1</translation>
        </message>
        <message>
            <source>the data was uploaded but the measurement record could not be written; the data stored before is kept in %1</source>
            <translation>die Daten wurden hochgeladen, aber der Messungsdatensatz konnte nicht geschrieben werden; die zuvor gespeicherten Daten bleiben in %1</translation>
        </message>
        <message>
            <source>a page of the upload was still being stored %1 s after the upload ended, so the upload was not saved; the data stored before is kept</source>
            <translation>eine Seite des Hochladens wurde %1 s nach dessen Ende noch gespeichert, daher wurde das Hochladen nicht gespeichert; die zuvor gespeicherten Daten bleiben erhalten</translation>
        </message>
        <message>
            <source>the data stored before was still being read %1 s after the upload asked for it, so the upload was not put in its place; the data stored before is kept</source>
            <translation>die zuvor gespeicherten Daten wurden %1 s nach der Anfrage des Hochladens noch gelesen, daher wurde das Hochladen nicht an ihre Stelle gesetzt; die zuvor gespeicherten Daten bleiben erhalten</translation>
        </message>
    </context>
    <context>
        <name>DevicesListModifyable</name>
        <message>
            <source>Online Devices</source>
            <translation>Verbundene Geräte</translation>
        </message>
        <message>
            <source>Offline Devices</source>
            <translation>Getrennte Geräte</translation>
        </message>
        <message>
            <source>No connected devices</source>
            <translation>Keine verbundenen Geräte</translation>
        </message>
        <message>
            <source>Please connect devices to view them in this list</source>
            <translation>Bitte schließen Sie Geräte an, um sie in dieser Liste zu sehen</translation>
        </message>
    </context>
    <context>
        <name>Dialog</name>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>DialogActiveTask</name>
        <message>
            <source>Please wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Aborting...</source>
            <translation>Wird abgebrochen...</translation>
        </message>
    </context>
    <context>
        <name>DialogCalibration</name>
        <message>
            <source>Device Calibration</source>
            <translation>Gerätekalibrierung</translation>
        </message>
        <message>
            <source>Please unplug device</source>
            <translation>Bitte trennen Sie das Gerät</translation>
        </message>
        <message>
            <source>Now rotate device in every direction...</source>
            <translation>Drehen Sie das Gerät jetzt in alle Richtungen...</translation>
        </message>
        <message>
            <source>Finished!</source>
            <translation>Fertig!</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>To start calibration, press start</source>
            <translation>Drücken Sie „Start“, um die Kalibrierung zu beginnen</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Please replug the device</source>
            <translation>Bitte schließen Sie das Gerät wieder an</translation>
        </message>
        <message>
            <source>Calibrating device: </source>
            <translation>Gerät wird kalibriert: </translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
    </context>
    <context>
        <name>DialogDeleteMeasurements</name>
        <message>
            <source>Delete Device Data</source>
            <translation>Gerätedaten löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete all measurement data on device?</source>
            <translation>Möchten Sie wirklich alle Messdaten auf dem Gerät löschen?</translation>
        </message>
        <message>
            <source>Please wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
    </context>
    <context>
        <name>DialogEnterSports</name>
        <message>
            <source>Enter Sports</source>
            <translation>Sport eintragen</translation>
        </message>
        <message>
            <source> entries</source>
            <translation> Einträge</translation>
        </message>
        <message>
            <source>New</source>
            <translation>Neu</translation>
        </message>
        <message>
            <source> Kit</source>
            <translation> Kit</translation>
        </message>
        <message>
            <source> Kits</source>
            <translation> Kits</translation>
        </message>
        <message>
            <source>Sports lesson title</source>
            <translation>Titel der Sportstunde</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
    </context>
    <context>
        <name>DialogExport</name>
        <message>
            <source>Export Measurement</source>
            <translation>Messung exportieren</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Export</translation>
        </message>
        <message>
            <source>Please select at least one file to export!</source>
            <translation>Bitte wählen Sie mindestens eine Datei zum Exportieren aus!</translation>
        </message>
        <message>
            <source>Exporting</source>
            <translation>Export läuft</translation>
        </message>
        <message>
            <source>Exported Tracks</source>
            <translation>Exportierte Spuren</translation>
        </message>
        <message>
            <source>All</source>
            <translation>Alle</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Keine</translation>
        </message>
        <message>
            <source>Exported Devices</source>
            <translation>Exportierte Geräte</translation>
        </message>
        <message>
            <source>Exported files:</source>
            <translation>Exportierte Dateien:</translation>
        </message>
        <message>
            <source>Tracks in seperate files</source>
            <translation>Spuren in getrennten Dateien</translation>
        </message>
        <message>
            <source>All tracks in one file</source>
            <translation>Alle Spuren in einer Datei</translation>
        </message>
        <message>
            <source>Separator to use:</source>
            <translation>Trennzeichen:</translation>
        </message>
        <message>
            <source>Comma separated</source>
            <translation>Durch Komma getrennt</translation>
        </message>
        <message>
            <source>Tab separated</source>
            <translation>Durch Tabulator getrennt</translation>
        </message>
        <message>
            <source>Fixed width export</source>
            <translation>Export mit fester Breite</translation>
        </message>
    </context>
    <context>
        <name>DialogExportReport</name>
        <message>
            <source>Export Measurement</source>
            <translation>Messung exportieren</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>DialogFilterMeasurements</name>
        <message>
            <source>Filter Measurements</source>
            <translation>Messungen filtern</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Anwenden</translation>
        </message>
        <message>
            <source>Filter by Date</source>
            <translation>Nach Datum filtern</translation>
        </message>
        <message>
            <source>Today</source>
            <translation>Heute</translation>
        </message>
        <message>
            <source>This Week</source>
            <translation>Diese Woche</translation>
        </message>
        <message>
            <source>Filter by Athlete</source>
            <translation>Nach Athlet filtern</translation>
        </message>
    </context>
    <context>
        <name>DialogReport</name>
        <message>
            <source>Report saved: </source>
            <translation>Bericht gespeichert: </translation>
        </message>
        <message>
            <source>The report could not be saved: </source>
            <translation>Der Bericht konnte nicht gespeichert werden: </translation>
        </message>
        <message>
            <source>TEMPA Stride Analysis - Report</source>
            <translation>TEMPA Schrittanalyse - Bericht</translation>
        </message>
        <message>
            <source>Athlete</source>
            <translation>Athlet</translation>
        </message>
        <message>
            <source>Date</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Uhrzeit</translation>
        </message>
        <message>
            <source>Lauf ID</source>
            <translation>Lauf-ID</translation>
        </message>
        <message>
            <source>Sampling Rate</source>
            <translation>Abtastrate</translation>
        </message>
        <message>
            <source>Results</source>
            <translation>Ergebnisse</translation>
        </message>
        <message>
            <source>Result</source>
            <translation>Ergebnis</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>Ziel</translation>
        </message>
        <message>
            <source>Split </source>
            <translation>Zwischenzeit </translation>
        </message>
        <message>
            <source>Average Ground Contact Time</source>
            <translation>Mittlere Bodenkontaktzeit</translation>
        </message>
        <message>
            <source>Both</source>
            <translation>Beide</translation>
        </message>
        <message>
            <source>Left</source>
            <translation>Links</translation>
        </message>
        <message>
            <source>Right</source>
            <translation>Rechts</translation>
        </message>
        <message>
            <source>Frequency</source>
            <translation>Frequenz</translation>
        </message>
        <message>
            <source># Steps</source>
            <translation>Anz. Schritte</translation>
        </message>
        <message>
            <source>Hz</source>
            <translation>Hz</translation>
        </message>
        <message>
            <source>Step Length</source>
            <translation>Schrittlänge</translation>
        </message>
        <message>
            <source>m</source>
            <translation>m</translation>
        </message>
        <message>
            <source>speed</source>
            <translation>Geschwindigkeit</translation>
        </message>
        <message>
            <source>Not measured: the sensors record no distance.</source>
            <translation>Nicht gemessen: Die Sensoren zeichnen keine Distanz auf.</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Export</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
    </context>
    <context>
        <name>DialogSettings</name>
        <message>
            <source>Settings</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>General Settings</source>
            <translation>Allgemeine Einstellungen</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Sprache</translation>
        </message>
        <message>
            <source>Applied on next application start</source>
            <translation>Gilt ab dem nächsten Start</translation>
        </message>
        <message>
            <source>Date and time format</source>
            <translation>Datums- und Zeitformat</translation>
        </message>
        <message>
            <source>Show Splash Screen</source>
            <translation>Startbild anzeigen</translation>
        </message>
        <message>
            <source>Show Welcome Screen</source>
            <translation>Begrüßung anzeigen</translation>
        </message>
        <message>
            <source>Enable Cloud Storage</source>
            <translation>Cloud-Speicher aktivieren</translation>
        </message>
        <message>
            <source>Use Korvan Cloud to mirror application data</source>
            <translation>Daten in der Korvan Cloud spiegeln</translation>
        </message>
        <message>
            <source>Use Secure Connection</source>
            <translation>Sichere Verbindung</translation>
        </message>
        <message>
            <source>HTTPS connection for Korvan Cloud </source>
            <translation>HTTPS zur Korvan Cloud </translation>
        </message>
        <message>
            <source>Interface Scaling</source>
            <translation>Skalierung der Oberfläche</translation>
        </message>
        <message>
            <source>Overall size of program elements</source>
            <translation>Größe aller Elemente</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Anwenden</translation>
        </message>
    </context>
    <context>
        <name>DialogSynchronization</name>
        <message>
            <source>Error: </source>
            <translation>Fehler: </translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Korvan Cloud Sync</source>
            <translation>Korvan Cloud-Synchronisation</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Status:</source>
            <translation>Status:</translation>
        </message>
        <message>
            <source>Please wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Synchronize</source>
            <translation>Synchronisieren</translation>
        </message>
    </context>
    <context>
        <name>DialogVELORProcessing</name>
        <message>
            <source>Please wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Finished.</source>
            <translation>Fertig.</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Processing time:</source>
            <translation>Verarbeitungszeit:</translation>
        </message>
        <message>
            <source>Aborting...</source>
            <translation>Wird abgebrochen...</translation>
        </message>
        <message>
            <source>Processed %1 of %2 Kits</source>
            <translation>%1 von %2 Kits verarbeitet</translation>
        </message>
        <message>
            <source>Processing %1...</source>
            <translation>%1 wird verarbeitet...</translation>
        </message>
    </context>
    <context>
        <name>Edition</name>
        <message>
            <source>Korvan NEMBA records the sensor tracks you choose from all your devices at one sampling frequency, at once or in a timed window, and exports them for your analysis.</source>
            <translation>Korvan NEMBA zeichnet die von Ihnen gewählten Sensorspuren all Ihrer Geräte mit einer Abtastfrequenz auf, sofort oder in einem geplanten Zeitfenster, und exportiert sie für Ihre Auswertung.</translation>
        </message>
        <message>
            <source>Korvan VELOR collects precise and relevant soldier activity data with minimum effort for the operator. Please contact Korvan to receive the kit definitions for your sensors.</source>
            <translation>Korvan VELOR erfasst präzise und aussagekräftige Aktivitätsdaten von Soldaten mit minimalem Aufwand für den Bediener. Bitte wenden Sie sich an Korvan, um die Kit-Definitionen für Ihre Sensoren zu erhalten.</translation>
        </message>
        <message>
            <source>Korvan FELDO records the players of a team with their shin sensors and follows their positions on the pitch through the anchors placed around it.</source>
            <translation>Korvan FELDO zeichnet die Spieler einer Mannschaft mit ihren Schienbeinsensoren auf und verfolgt ihre Positionen auf dem Spielfeld über die ringsum aufgestellten Anker.</translation>
        </message>
        <message>
            <source>PULSIK records the ECG channels of a cardio shirt together with the movement of this device, shows them live and passes them on.</source>
            <translation>PULSIK zeichnet die EKG-Kanäle eines Kardio-Shirts zusammen mit den Bewegungen dieses Geräts auf, zeigt sie live an und gibt sie weiter.</translation>
        </message>
        <message>
            <source>Welcome to %1</source>
            <translation>Willkommen bei %1</translation>
        </message>
        <message>
            <source>Congratulations on your %1 installation!</source>
            <translation>Herzlichen Glückwunsch zu Ihrer %1-Installation!</translation>
        </message>
    </context>
    <context>
        <name>EditionWindow</name>
        <message>
            <source>Profile</source>
            <translation>Profil</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Error: </source>
            <translation>Fehler: </translation>
        </message>
        <message>
            <source>Failed.</source>
            <translation>Fehlgeschlagen.</translation>
        </message>
        <message>
            <source>Upload Incomplete</source>
            <translation>Upload unvollständig</translation>
        </message>
        <message>
            <source>Upload incomplete from: </source>
            <translation>Upload unvollständig von: </translation>
        </message>
        <message>
            <source>Upload Finished</source>
            <translation>Upload abgeschlossen</translation>
        </message>
        <message>
            <source>Speed: </source>
            <translation>Geschwindigkeit: </translation>
        </message>
        <message>
            <source>Synchronization</source>
            <translation>Synchronisation</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Version Info</source>
            <translation>Versionsinfo</translation>
        </message>
        <message>
            <source>Updates</source>
            <translation>Updates</translation>
        </message>
    </context>
    <context>
        <name>ErrorDialog</name>
        <message>
            <source>Error (%1 more)</source>
            <translation>Fehler (%1 weitere)</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
    </context>
    <context>
        <name>EventLog</name>
        <message>
            <source>Event Logs</source>
            <translation>Ereignisprotokolle</translation>
        </message>
        <message>
            <source>No connected devices: there is no event log to read.</source>
            <translation>Keine verbundenen Geräte: Es gibt kein Ereignisprotokoll zu lesen.</translation>
        </message>
        <message>
            <source>Reading the event logs of %1 connected devices. Their entries are written to the application log.</source>
            <translation>Die Ereignisprotokolle von %1 verbundenen Geräten werden gelesen. Ihre Einträge werden in das Anwendungsprotokoll geschrieben.</translation>
        </message>
        <message>
            <source>No connected devices: there is no event log to delete.</source>
            <translation>Keine verbundenen Geräte: Es gibt kein Ereignisprotokoll zu löschen.</translation>
        </message>
        <message>
            <source>Deleting the event logs of %1 connected devices.</source>
            <translation>Die Ereignisprotokolle von %1 verbundenen Geräten werden gelöscht.</translation>
        </message>
        <message>
            <source>Event log of %1 saved: %2</source>
            <translation>Ereignisprotokoll von %1 gespeichert: %2</translation>
        </message>
        <message>
            <source>The event log of %1 could not be saved: %2</source>
            <translation>Das Ereignisprotokoll von %1 konnte nicht gespeichert werden: %2</translation>
        </message>
    </context>
    <context>
        <name>Exporter</name>
        <message>
            <source>the folder could not be created</source>
            <translation>der Ordner konnte nicht angelegt werden</translation>
        </message>
        <message>
            <source>The export file %1 could not be written (%2). Check that the disk has free space and the folder is writable, then export again.</source>
            <translation>Die Exportdatei %1 konnte nicht geschrieben werden (%2). Prüfen Sie, ob der Datenträger freien Platz hat und der Ordner beschreibbar ist, und exportieren Sie dann erneut.</translation>
        </message>
        <message>
            <source>Exporting measurement</source>
            <translation>Messung wird exportiert</translation>
        </message>
        <message>
            <source>The export file %1 was not written because the measurement&apos;s samples could not all be read. %2 Its stored files may be damaged: upload the measurement again, or export the others.</source>
            <translation>Die Exportdatei %1 wurde nicht geschrieben, weil nicht alle Messwerte der Messung gelesen werden konnten. %2 Ihre gespeicherten Dateien sind möglicherweise beschädigt: Laden Sie die Messung erneut hoch oder exportieren Sie die anderen.</translation>
        </message>
    </context>
    <context>
        <name>FileDownloader</name>
        <message>
            <source>no complete answer within %1 ms</source>
            <translation>keine vollständige Antwort innerhalb von %1 ms</translation>
        </message>
        <message>
            <source>no source or target</source>
            <translation>keine Quelle oder kein Ziel</translation>
        </message>
        <message>
            <source>cancelled</source>
            <translation>abgebrochen</translation>
        </message>
        <message>
            <source>cannot write %1: %2</source>
            <translation>%1 kann nicht geschrieben werden: %2</translation>
        </message>
        <message>
            <source>the server sent nothing for %1 s, after %2 of %3 bytes</source>
            <translation>der Server hat %1 s lang nichts gesendet, nach %2 von %3 Bytes</translation>
        </message>
        <message>
            <source>the server sent nothing for %1 s, after %2 bytes</source>
            <translation>der Server hat %1 s lang nichts gesendet, nach %2 Bytes</translation>
        </message>
        <message>
            <source>the file is larger than %1 bytes</source>
            <translation>die Datei ist größer als %1 Bytes</translation>
        </message>
        <message>
            <source>cannot write: %1</source>
            <translation>Schreiben nicht möglich: %1</translation>
        </message>
        <message>
            <source>the published SHA-256 is not readable</source>
            <translation>die veröffentlichte SHA-256-Prüfsumme ist nicht lesbar</translation>
        </message>
        <message>
            <source>SHA-256 mismatch: got %1, published %2</source>
            <translation>SHA-256-Prüfsumme stimmt nicht: erhalten %1, veröffentlicht %2</translation>
        </message>
    </context>
    <context>
        <name>FirmwareFileDialog</name>
        <message>
            <source>Choose Firmware update file</source>
            <translation>Firmware-Updatedatei wählen</translation>
        </message>
        <message>
            <source>Korvan firmware files (*.bin)</source>
            <translation>Korvan-Firmwaredateien (*.bin)</translation>
        </message>
        <message>
            <source>All files (*)</source>
            <translation>Alle Dateien (*)</translation>
        </message>
    </context>
    <context>
        <name>FirmwareUpdater</name>
        <message>
            <source>Update in progress: </source>
            <translation>Update läuft: </translation>
        </message>
        <message>
            <source>the transfer to the device on %1 failed %2 times</source>
            <translation>die Übertragung zum Gerät an %1 ist %2-mal fehlgeschlagen</translation>
        </message>
        <message>
            <source>Update done</source>
            <translation>Update abgeschlossen</translation>
        </message>
        <message>
            <source>no device started its update within %1 s</source>
            <translation>kein Gerät hat sein Update innerhalb von %1 s begonnen</translation>
        </message>
        <message>
            <source>the update made no progress for %1 s</source>
            <translation>das Update ist seit %1 s nicht vorangekommen</translation>
        </message>
        <message>
            <source>not every device came back with the new firmware within %1 s</source>
            <translation>nicht jedes Gerät hat sich innerhalb von %1 s mit der neuen Firmware zurückgemeldet</translation>
        </message>
        <message>
            <source>device %1 did not come back within %2 s</source>
            <translation>Gerät %1 hat sich nicht innerhalb von %2 s zurückgemeldet</translation>
        </message>
        <message>
            <source>Update failed: %1. Reconnect the device and start the update again.</source>
            <translation>Update fehlgeschlagen: %1. Schließen Sie das Gerät erneut an und starten Sie das Update noch einmal.</translation>
        </message>
        <message>
            <source>No firmware server is configured: its address (Updater/FirmwareUrl in the settings file) is empty.</source>
            <translation>Es ist kein Firmware-Server eingestellt: Seine Adresse (Updater/FirmwareUrl in der Einstellungsdatei) ist leer.</translation>
        </message>
        <message>
            <source>The firmware cannot be stored in %1. Check that the folder is writable.</source>
            <translation>Die Firmware kann nicht in %1 gespeichert werden. Prüfen Sie, ob der Ordner beschreibbar ist.</translation>
        </message>
        <message>
            <source>The firmware server at %1 lists no firmware for these sensors (%2). Check its address.</source>
            <translation>Der Firmware-Server unter %1 führt keine Firmware für diese Sensoren (%2). Prüfen Sie seine Adresse.</translation>
        </message>
        <message>
            <source>The firmware server could not be reached: %1. Check its address (%2) and the network connection.</source>
            <translation>Der Firmware-Server ist nicht erreichbar: %1. Prüfen Sie seine Adresse (%2) und die Netzwerkverbindung.</translation>
        </message>
        <message>
            <source>The newest firmware could not be downloaded: %1. Check the network connection and open the updater again.</source>
            <translation>Die neueste Firmware konnte nicht heruntergeladen werden: %1. Prüfen Sie die Netzwerkverbindung und öffnen Sie den Updater erneut.</translation>
        </message>
    </context>
    <context>
        <name>FirstStart</name>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>First Steps</source>
            <translation>Erste Schritte</translation>
        </message>
        <message>
            <source>If there are further questions or issues feel free to contact us through:</source>
            <translation>Bei weiteren Fragen oder Problemen erreichen Sie uns unter:</translation>
        </message>
        <message>
            <source>Sample Data</source>
            <translation>Beispieldaten</translation>
        </message>
        <message>
            <source>To quickly have an impression on how %1 works, we provide sample data of a simulated soldier measurement to be imported and visualized. You always can delete this data later on.</source>
            <translation>Damit Sie schnell einen Eindruck davon bekommen, wie %1 arbeitet, stellen wir Beispieldaten einer simulierten Soldatenmessung zum Importieren und Anzeigen bereit. Sie können diese Daten später jederzeit löschen.</translation>
        </message>
        <message>
            <source>Import sample data</source>
            <translation>Beispieldaten importieren</translation>
        </message>
        <message>
            <source>Show on next start</source>
            <translation>Beim nächsten Start anzeigen</translation>
        </message>
    </context>
    <context>
        <name>FootballTagger</name>
        <message>
            <source>(1) Ballcontact - Correct</source>
            <translation>(1) Ballkontakt - korrekt</translation>
        </message>
        <message>
            <source>(2) Ballcontact - False Positive</source>
            <translation>(2) Ballkontakt - falsch positiv</translation>
        </message>
        <message>
            <source>(3) Ballcontact - False Negative</source>
            <translation>(3) Ballkontakt - falsch negativ</translation>
        </message>
    </context>
    <context>
        <name>GctBars</name>
        <message>
            <source>Ground Contact Time</source>
            <translation>Bodenkontaktzeit</translation>
        </message>
        <message>
            <source>GCT [ms]</source>
            <translation>BKZ [ms]</translation>
        </message>
        <message>
            <source>Stride Rate [steps/s]</source>
            <translation>Schrittrate [Schritte/s]</translation>
        </message>
        <message>
            <source>Flight Time [ms]</source>
            <translation>Flugzeit [ms]</translation>
        </message>
        <message>
            <source>Acceleration [g]</source>
            <translation>Beschleunigung [g]</translation>
        </message>
        <message>
            <source>Rotation [deg/s]</source>
            <translation>Drehung [Grad/s]</translation>
        </message>
        <message>
            <source>GCT Left [ms]</source>
            <translation>BKZ links [ms]</translation>
        </message>
        <message>
            <source>GCT Right [ms]</source>
            <translation>BKZ rechts [ms]</translation>
        </message>
        <message>
            <source>Stride Rate Raw [steps/s]</source>
            <translation>Schrittrate roh [Schritte/s]</translation>
        </message>
        <message>
            <source>Flight Time Raw [ms]</source>
            <translation>Flugzeit roh [ms]</translation>
        </message>
        <message>
            <source>Acc. Z Left</source>
            <translation>Beschl. Z links</translation>
        </message>
        <message>
            <source>Acc. Z Right</source>
            <translation>Beschl. Z rechts</translation>
        </message>
        <message>
            <source>Gyr. Y Left</source>
            <translation>Gyr. Y links</translation>
        </message>
        <message>
            <source>Gyr. Y Right</source>
            <translation>Gyr. Y rechts</translation>
        </message>
    </context>
    <context>
        <name>GoniometryLineSeries</name>
        <message>
            <source>Goniometry Line series</source>
            <translation>Goniometrie (Liniendiagramm)</translation>
        </message>
        <message>
            <source>Angle [g]</source>
            <translation>Winkel [g]</translation>
        </message>
        <message>
            <source>Foot/Shin</source>
            <translation>Fuß/Schienbein</translation>
        </message>
        <message>
            <source>Shin/Upper leg</source>
            <translation>Schienbein/Oberschenkel</translation>
        </message>
    </context>
    <context>
        <name>GroundContactTimes</name>
        <message>
            <source>Acceleration earth referenced for device </source>
            <translation>Erdbezogene Beschleunigung für Gerät </translation>
        </message>
        <message>
            <source>Acceleration [g]</source>
            <translation>Beschleunigung [g]</translation>
        </message>
        <message>
            <source>Acc. X</source>
            <translation>Beschl. X</translation>
        </message>
        <message>
            <source>Acc. Y</source>
            <translation>Beschl. Y</translation>
        </message>
        <message>
            <source>Acc. Z</source>
            <translation>Beschl. Z</translation>
        </message>
        <message>
            <source>ToeOff</source>
            <translation>Abstoß</translation>
        </message>
        <message>
            <source>Impact</source>
            <translation>Aufprall</translation>
        </message>
    </context>
    <context>
        <name>GyroLineSeries</name>
        <message>
            <source>Gyroscope Line series for device </source>
            <translation>Gyroskop (Liniendiagramm) für Gerät </translation>
        </message>
        <message>
            <source>Rotation [°/s]</source>
            <translation>Drehrate [°/s]</translation>
        </message>
        <message>
            <source>Gyr. X</source>
            <translation>Drehr. X</translation>
        </message>
        <message>
            <source>Gyr. Y</source>
            <translation>Drehr. Y</translation>
        </message>
        <message>
            <source>Gyr. Z</source>
            <translation>Drehr. Z</translation>
        </message>
        <message>
            <source>Gyr. X MPL</source>
            <translation>Drehr. X MPL</translation>
        </message>
        <message>
            <source>Gyr. Y MPL</source>
            <translation>Drehr. Y MPL</translation>
        </message>
        <message>
            <source>Gyr. Z MPL</source>
            <translation>Drehr. Z MPL</translation>
        </message>
    </context>
    <context>
        <name>HeartRateBelts</name>
        <message>
            <source>No available heart rate belts</source>
            <translation>Keine verfügbaren Herzfrequenzgurte</translation>
        </message>
        <message>
            <source>Please power on at least one BTLE heart rate belt and press &quot;Scan&quot; to start search. Found heart rate belts will appear in this list</source>
            <translation>Bitte schalten Sie mindestens einen BTLE-Herzfrequenzgurt ein und drücken Sie „Suche“, um die Suche zu starten. Gefundene Herzfrequenzgurte erscheinen in dieser Liste</translation>
        </message>
        <message>
            <source>Delete Heart Rate Belt</source>
            <translation>Herzfrequenzgurt löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following HR belt?</source>
            <translation>Möchten Sie den folgenden HF-Gurt wirklich löschen?</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Scanning...</source>
            <translation>Suche läuft...</translation>
        </message>
        <message>
            <source>Scanning for heartrate belts. Please wait...</source>
            <translation>Suche nach Herzfrequenzgurten. Bitte warten...</translation>
        </message>
        <message>
            <source>No heart rate belt found</source>
            <translation>Kein Herzfrequenzgurt gefunden</translation>
        </message>
        <message>
            <source>The sensors found no heart rate belt. Put the belt on (it only sends while it touches the skin), keep it near an online sensor and press &quot;Scan&quot; again.</source>
            <translation>Die Sensoren haben keinen Herzfrequenzgurt gefunden. Legen Sie den Gurt an (er sendet nur bei Hautkontakt), halten Sie ihn in die Nähe eines verbundenen Sensors und drücken Sie erneut „Suche“.</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Scan for heartrate belts</source>
            <translation>Nach Herzfrequenzgurten suchen</translation>
        </message>
        <message>
            <source>Please connect at least one Korvan VELOR Sensor to scan for heartrate belts.</source>
            <translation>Bitte schließen Sie mindestens einen Korvan VELOR Sensor an, um nach Herzfrequenzgurten zu suchen.</translation>
        </message>
    </context>
    <context>
        <name>HostSoftwareUpdater</name>
        <message>
            <source>The update could not be downloaded: %1</source>
            <translation>Das Update konnte nicht heruntergeladen werden: %1</translation>
        </message>
        <message>
            <source>The downloaded update index could not be read: %1</source>
            <translation>Der heruntergeladene Update-Index konnte nicht gelesen werden: %1</translation>
        </message>
        <message>
            <source>The update server&apos;s index is not a list of builds; no update can be taken from it.</source>
            <translation>Der Index des Update-Servers ist keine Liste von Versionen; es kann kein Update daraus übernommen werden.</translation>
        </message>
        <message>
            <source>Build %1 is published, but its archive name &quot;%2&quot; is not a plain zip file name, so it cannot be downloaded. Ask the keeper of the update server to correct the index.</source>
            <translation>Version %1 ist veröffentlicht, aber ihr Archivname „%2“ ist kein einfacher ZIP-Dateiname und kann daher nicht heruntergeladen werden. Bitten Sie den Betreuer des Update-Servers, den Index zu korrigieren.</translation>
        </message>
        <message>
            <source>No update server is configured.</source>
            <translation>Es ist kein Update-Server eingerichtet.</translation>
        </message>
        <message>
            <source>The update server could not be reached: %1</source>
            <translation>Der Update-Server ist nicht erreichbar: %1</translation>
        </message>
        <message>
            <source>The update could not be unpacked: %1</source>
            <translation>Das Update konnte nicht entpackt werden: %1</translation>
        </message>
        <message>
            <source>The updater program %1 could not be started.</source>
            <translation>Das Update-Programm %1 konnte nicht gestartet werden.</translation>
        </message>
    </context>
    <context>
        <name>InitializeDialog</name>
        <message>
            <source>Initialize Kits</source>
            <translation>Kits initialisieren</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Start in:</source>
            <translation>Start in:</translation>
        </message>
        <message>
            <source>Immediately</source>
            <translation>Sofort</translation>
        </message>
        <message>
            <source>Duration:</source>
            <translation>Dauer:</translation>
        </message>
        <message>
            <source>Measurement stop time before start time, please adjust accordingly!</source>
            <translation>Das Messende liegt vor dem Messbeginn, bitte passen Sie die Zeiten an!</translation>
        </message>
        <message>
            <source>Kits to initialize:</source>
            <translation>Zu initialisierende Kits:</translation>
        </message>
        <message>
            <source>Memory:</source>
            <translation>Speicher:</translation>
        </message>
        <message>
            <source>avaliable</source>
            <translation>verfügbar</translation>
        </message>
        <message>
            <source>Your Kits have low available memory. It is advised to clean the memory before starting a new measurement.</source>
            <translation>Der verfügbare Speicher Ihrer Kits ist gering. Es wird empfohlen, den Speicher vor dem Start einer neuen Messung zu leeren.</translation>
        </message>
        <message>
            <source>Please wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Finished deleting old data on Kits.</source>
            <translation>Alte Daten auf den Kits wurden gelöscht.</translation>
        </message>
        <message>
            <source>Initialize %1 Kits</source>
            <translation>%1 Kits initialisieren</translation>
        </message>
        <message>
            <source>%1 of %2 Kits in measurement</source>
            <translation>%1 von %2 Kits in der Messung</translation>
        </message>
        <message>
            <source>Initialize 1 Kit</source>
            <translation>1 Kit initialisieren</translation>
        </message>
    </context>
    <context>
        <name>InterfaceManager</name>
        <message>
            <source>Scanning</source>
            <translation>Am suchen</translation>
        </message>
        <message>
            <source>Scan</source>
            <translation>Suche</translation>
        </message>
        <message>
            <source>Interface connected: %1</source>
            <translation>Schnittstelle verbunden: %1</translation>
        </message>
        <message>
            <source>Interface failed to connect: %1</source>
            <translation>Schnittstelle konnte nicht verbinden: %1</translation>
        </message>
        <message>
            <source>Interface disconnected: %1</source>
            <translation>Schnittstelle getrennt: %1</translation>
        </message>
        <message>
            <source>Connecting device</source>
            <translation>Gerät wird verbunden</translation>
        </message>
        <message>
            <source>Disconnecting device</source>
            <translation>Gerät wird getrennt</translation>
        </message>
    </context>
    <context>
        <name>KitConfigDialog</name>
        <message>
            <source>Kit Configuration</source>
            <translation>Kit-Konfiguration</translation>
        </message>
        <message>
            <source>Kit Label</source>
            <translation>Kit-Bezeichnung</translation>
        </message>
        <message>
            <source>Please enter a Kit label</source>
            <translation>Bitte geben Sie eine Kit-Bezeichnung ein</translation>
        </message>
        <message>
            <source>Hip Sensor</source>
            <translation>Hüftsensor</translation>
        </message>
        <message>
            <source>Backpack Sensor</source>
            <translation>Rucksacksensor</translation>
        </message>
        <message>
            <source>Heartrate Belt</source>
            <translation>Herzfrequenzgurt</translation>
        </message>
        <message>
            <source>(not assigned)</source>
            <translation>(nicht zugeordnet)</translation>
        </message>
        <message>
            <source>Release</source>
            <translation>Freigeben</translation>
        </message>
        <message>
            <source>Select</source>
            <translation>Auswählen</translation>
        </message>
    </context>
    <context>
        <name>KitModel</name>
        <message>
            <source>Unknown Kit State</source>
            <translation>Unbekannter Kit-Status</translation>
        </message>
        <message>
            <source>Kits could not be exported to %1</source>
            <translation>Kits konnten nicht nach %1 exportiert werden</translation>
        </message>
        <message>
            <source>Kits could not be imported from %1: %2</source>
            <translation>Kits konnten nicht aus %1 importiert werden: %2</translation>
        </message>
        <message>
            <source>The kits of the measurement %1 could not be stored. Check the free space and the rights of the session folder.</source>
            <translation>Die Kits der Messung %1 konnten nicht gespeichert werden. Prüfen Sie den freien Speicherplatz und die Rechte des Sitzungsordners.</translation>
        </message>
    </context>
    <context>
        <name>KitSelector</name>
        <message>
            <source>Select All</source>
            <translation>Alle auswählen</translation>
        </message>
        <message>
            <source>Select None</source>
            <translation>Keine auswählen</translation>
        </message>
    </context>
    <context>
        <name>KitsList</name>
        <message>
            <source>No Kits in measurement</source>
            <translation>Keine Kits in der Messung</translation>
        </message>
        <message>
            <source>No Kits available for measurement</source>
            <translation>Keine Kits für die Messung verfügbar</translation>
        </message>
        <message>
            <source>No Kits defined</source>
            <translation>Keine Kits definiert</translation>
        </message>
        <message>
            <source>There are no available Kits to include in the new measurement. Please import the Kit definitions file for your Korvan VELOR sensors received from Korvan</source>
            <translation>Es sind keine Kits verfügbar, die in die neue Messung aufgenommen werden können. Bitte importieren Sie die Kit-Definitionsdatei für Ihre Korvan VELOR Sensoren, die Sie von Korvan erhalten haben</translation>
        </message>
        <message>
            <source>There are no Kit definitions loaded. Either create your Kits manually or import Korvan Kit definition files.</source>
            <translation>Es sind keine Kit-Definitionen geladen. Legen Sie Ihre Kits entweder selbst an oder importieren Sie Korvan Kit-Definitionsdateien.</translation>
        </message>
        <message>
            <source>Delete From Measurement</source>
            <translation>Aus der Messung entfernen</translation>
        </message>
        <message>
            <source>Delete Kit Assignment</source>
            <translation>Kit-Zuordnung löschen</translation>
        </message>
        <message>
            <source>Are you sure to remove the following kit from the measurement?</source>
            <translation>Möchten Sie das folgende Kit wirklich aus der Messung entfernen?</translation>
        </message>
        <message>
            <source>Are you sure to delete the following kit assignment?</source>
            <translation>Möchten Sie die folgende Kit-Zuordnung wirklich löschen?</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
    </context>
    <context>
        <name>KitsTab</name>
        <message>
            <source>Select the location</source>
            <translation>Ort auswählen</translation>
        </message>
        <message>
            <source>Locations are not available in this build: it has no positioning places.</source>
            <translation>Orte sind in dieser Version nicht verfügbar: Sie enthält keine Positionierungsplätze.</translation>
        </message>
        <message>
            <source>Kit Configuration</source>
            <translation>Kit-Konfiguration</translation>
        </message>
        <message>
            <source>Please enter a Kit place name</source>
            <translation>Name des Platzes</translation>
        </message>
        <message>
            <source>Import Kits</source>
            <translation>Kits importieren</translation>
        </message>
        <message>
            <source>Export Kits</source>
            <translation>Kits exportieren</translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>&amp;Neu</translation>
        </message>
        <message>
            <source>Creating kits is not available in this build</source>
            <translation>Das Anlegen von Kits ist in dieser Version nicht verfügbar</translation>
        </message>
        <message>
            <source>Choose Kit definition file</source>
            <translation>Kit-Definitionsdatei wählen</translation>
        </message>
        <message>
            <source>Korvan kit definition (*.zip)</source>
            <translation>Korvan Kit-Definition (*.zip)</translation>
        </message>
        <message>
            <source>All files (*)</source>
            <translation>Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Kits imported from file: </source>
            <translation>Kits importiert aus Datei: </translation>
        </message>
        <message>
            <source>Choose where to store Kit definition</source>
            <translation>Speicherort für die Kit-Definition wählen</translation>
        </message>
        <message>
            <source>Kits exported to: </source>
            <translation>Kits exportiert nach: </translation>
        </message>
    </context>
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
        <name>LiveController</name>
        <message>
            <source>The live stream of device %1 was stopped because its data in this measurement is being replaced (by an upload, or read from disk again); the measurement holds the new data instead.</source>
            <translation>Der Live-Stream von Gerät %1 wurde beendet, weil seine Daten in dieser Messung ersetzt werden (durch einen Upload oder erneutes Lesen vom Datenträger); die Messung enthält stattdessen die neuen Daten.</translation>
        </message>
        <message>
            <source>The live stream of device %1 was stopped because its data in this measurement was unloaded.</source>
            <translation>Der Live-Stream von Gerät %1 wurde beendet, weil seine Daten in dieser Messung entladen wurden.</translation>
        </message>
        <message>
            <source>The live stream of device %1 was stopped because its data in this measurement was unloaded or replaced; start it again to store its samples.</source>
            <translation>Der Live-Stream von Gerät %1 wurde beendet, weil seine Daten in dieser Messung entladen oder ersetzt wurden; starten Sie ihn erneut, um seine Messwerte zu speichern.</translation>
        </message>
        <message>
            <source>The live data could not be saved: %1</source>
            <translation>Die Live-Daten konnten nicht gespeichert werden: %1</translation>
        </message>
    </context>
    <context>
        <name>LivePublishWorker</name>
        <message>
            <source>The MQTT broker is not connected: %1</source>
            <translation>Der MQTT-Broker ist nicht verbunden: %1</translation>
        </message>
        <message>
            <source>The live data is no longer published: the measurement&apos;s data was unloaded or replaced. Start the stream again to publish the data it holds now.</source>
            <translation>Die Live-Daten werden nicht mehr veröffentlicht: Die Daten der Messung wurden entladen oder ersetzt. Starten Sie den Stream erneut, um die Daten zu veröffentlichen, die sie jetzt enthält.</translation>
        </message>
        <message numerus="yes">
            <source>%n message was not acknowledged by the MQTT broker.</source>
            <translation>
                <numerusform>%n Nachricht wurde vom MQTT-Broker nicht bestätigt.</numerusform>
                <numerusform>%n Nachrichten wurden vom MQTT-Broker nicht bestätigt.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n messages were not acknowledged by the MQTT broker.</source>
            <translation>
                <numerusform>%n Nachricht wurde vom MQTT-Broker nicht bestätigt.</numerusform>
                <numerusform>%n Nachrichten wurden vom MQTT-Broker nicht bestätigt.</numerusform>
            </translation>
        </message>
        <message>
            <source>samples %1 to %2 of track %3 of device %4</source>
            <translation>Messwerte %1 bis %2 von Spur %3 des Geräts %4</translation>
        </message>
        <message numerus="yes">
            <source>%n stretch(es) of samples could not be read from disk (the first: %1); they are published as soon as they can be read.</source>
            <translation>
                <numerusform>%n Abschnitt von Messwerten konnte nicht vom Datenträger gelesen werden (der erste: %1); er wird veröffentlicht, sobald er gelesen werden kann.</numerusform>
                <numerusform>%n Abschnitte von Messwerten konnten nicht vom Datenträger gelesen werden (der erste: %1); sie werden veröffentlicht, sobald sie gelesen werden können.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n stretch(es) of samples could not be read from disk and were not published (the first: %1).</source>
            <translation>
                <numerusform>%n Abschnitt von Messwerten konnte nicht vom Datenträger gelesen werden und wurde nicht veröffentlicht (der erste: %1).</numerusform>
                <numerusform>%n Abschnitte von Messwerten konnten nicht vom Datenträger gelesen werden und wurden nicht veröffentlicht (der erste: %1).</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>LiveStreamPublisher</name>
        <message>
            <source>No MQTT broker is set: the live data is not published. Set one under Settings, &quot;MQTT Broker&quot;.</source>
            <translation>Es ist kein MQTT-Broker eingestellt: Die Live-Daten werden nicht veröffentlicht. Stellen Sie einen unter Einstellungen, „MQTT-Broker“, ein.</translation>
        </message>
        <message>
            <source>No measurement to publish.</source>
            <translation>Keine Messung zum Veröffentlichen.</translation>
        </message>
    </context>
    <context>
        <name>MagnetoCalibration</name>
        <message>
            <source>Ideal</source>
            <translation>Ideal</translation>
        </message>
        <message>
            <source>Raw</source>
            <translation>Roh</translation>
        </message>
        <message>
            <source>Calibrated</source>
            <translation>Kalibriert</translation>
        </message>
    </context>
    <context>
        <name>MagnetometerLineSeries</name>
        <message>
            <source>Magnetometer Line series for device </source>
            <translation>Magnetometer (Liniendiagramm) für Gerät </translation>
        </message>
        <message>
            <source>Magnetic Field [uT]</source>
            <translation>Magnetfeld [uT]</translation>
        </message>
        <message>
            <source>Mag. Field X raw</source>
            <translation>Magnetfeld X roh</translation>
        </message>
        <message>
            <source>Mag. Field Y raw</source>
            <translation>Magnetfeld Y roh</translation>
        </message>
        <message>
            <source>Mag. Field Z raw</source>
            <translation>Magnetfeld Z roh</translation>
        </message>
        <message>
            <source>Mag. Field X MPL</source>
            <translation>Magnetfeld X MPL</translation>
        </message>
        <message>
            <source>Mag. Field Y MPL</source>
            <translation>Magnetfeld Y MPL</translation>
        </message>
        <message>
            <source>Mag. Field Z MPL</source>
            <translation>Magnetfeld Z MPL</translation>
        </message>
        <message>
            <source>Mag. Field X comp.</source>
            <translation>Magnetfeld X komp.</translation>
        </message>
        <message>
            <source>Mag. Field Y comp.</source>
            <translation>Magnetfeld Y komp.</translation>
        </message>
        <message>
            <source>Mag. Field Z comp.</source>
            <translation>Magnetfeld Z komp.</translation>
        </message>
        <message>
            <source>Mag. Field Magnitude raw</source>
            <translation>Magnetfeld Betrag roh</translation>
        </message>
        <message>
            <source>Mag. Field Magnitude comp</source>
            <translation>Magnetfeld Betrag komp.</translation>
        </message>
    </context>
    <context>
        <name>Measurement</name>
        <message>
            <source>Measurement</source>
            <translation>Messung</translation>
        </message>
        <message>
            <source>Not every sample of device %1 could be saved before its data left measurement %2: the samples not saved are lost.</source>
            <translation>Nicht alle Messwerte von Gerät %1 konnten gespeichert werden, bevor seine Daten die Messung %2 verlassen haben: Die nicht gespeicherten Messwerte sind verloren.</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Fertig</translation>
        </message>
    </context>
    <context>
        <name>MeasurementController</name>
        <message>
            <source>The data of device %1 could not be saved.</source>
            <translation>Die Daten von Gerät %1 konnten nicht gespeichert werden.</translation>
        </message>
        <message>
            <source>Initializing...</source>
            <translation>Initialisierung...</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Bereit</translation>
        </message>
        <message>
            <source>Importing...</source>
            <translation>Wird importiert...</translation>
        </message>
        <message>
            <source>Sample data could not be imported</source>
            <translation>Beispieldaten konnten nicht importiert werden</translation>
        </message>
        <message>
            <source>Sample data could not be imported: %1</source>
            <translation>Beispieldaten konnten nicht importiert werden: %1</translation>
        </message>
    </context>
    <context>
        <name>MeasurementDetails</name>
        <message>
            <source>Measurement </source>
            <translation>Messung </translation>
        </message>
        <message>
            <source>New Measurement</source>
            <translation>Neue Messung</translation>
        </message>
        <message>
            <source>Live</source>
            <translation>Live</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stopp</translation>
        </message>
        <message>
            <source>Upload</source>
            <translation>Hochladen</translation>
        </message>
        <message>
            <source>Process</source>
            <translation>Verarbeiten</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Export</translation>
        </message>
        <message>
            <source>Measurement</source>
            <translation>Messung</translation>
        </message>
        <message>
            <source>started</source>
            <translation>gestartet</translation>
        </message>
        <message>
            <source>Enter measurement name</source>
            <translation>Namen der Messung eingeben</translation>
        </message>
        <message>
            <source>Measurement Name</source>
            <translation>Name der Messung</translation>
        </message>
        <message>
            <source>Measurement Location</source>
            <translation>Ort der Messung</translation>
        </message>
        <message>
            <source>No places defined!</source>
            <translation>Keine Plätze definiert!</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>Players on the field: </source>
            <translation>Spieler auf dem Feld: </translation>
        </message>
        <message>
            <source>Field</source>
            <translation>Spielfeld</translation>
        </message>
        <message>
            <source>3D Arena</source>
            <translation>3D-Arena</translation>
        </message>
        <message>
            <source>The 3-D arena needs OpenGL, which this display does not offer. Use the field view instead.</source>
            <translation>Die 3D-Arena braucht OpenGL, das hier fehlt. Nutzen Sie die Spielfeldansicht.</translation>
        </message>
        <message>
            <source>Configuration</source>
            <translation>Konfiguration</translation>
        </message>
        <message>
            <source>Players to add to measurement</source>
            <translation>Spieler, die der Messung hinzugefügt werden</translation>
        </message>
        <message>
            <source>Select all</source>
            <translation>Alle auswählen</translation>
        </message>
        <message>
            <source>Select none</source>
            <translation>Keine auswählen</translation>
        </message>
        <message>
            <source>Upload finished: the players&apos; data is stored.</source>
            <translation>Upload abgeschlossen: Die Daten der Spieler sind gespeichert.</translation>
        </message>
        <message>
            <source>Uploading</source>
            <translation>Upload läuft</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Measurement Details</source>
            <translation>Messungsdetails</translation>
        </message>
        <message>
            <source>AssignVideo</source>
            <translation>Video zuordnen</translation>
        </message>
        <message>
            <source>Please enter a name for the measurement</source>
            <translation>Bitte geben Sie einen Namen für die Messung ein</translation>
        </message>
        <message>
            <source>Not available</source>
            <translation>Nicht verfügbar</translation>
        </message>
        <message>
            <source>This build cannot set up the data-logger devices.</source>
            <translation>Diese Version kann die Datenlogger-Geräte nicht einrichten.</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>Wird geladen</translation>
        </message>
        <message>
            <source>Tracks:</source>
            <translation>Spuren:</translation>
        </message>
        <message>
            <source>Number of Devices:</source>
            <translation>Anzahl der Geräte:</translation>
        </message>
        <message>
            <source>Sampling Rate:</source>
            <translation>Abtastrate:</translation>
        </message>
        <message>
            <source>Sampling Mode:</source>
            <translation>Abtastmodus:</translation>
        </message>
        <message>
            <source>High Sensitivity (2G, 1000dps)</source>
            <translation>Hohe Empfindlichkeit (2G, 1000dps)</translation>
        </message>
        <message>
            <source>High Range (16G, 2000dps)</source>
            <translation>Großer Messbereich (16G, 2000dps)</translation>
        </message>
        <message>
            <source>Duration:</source>
            <translation>Dauer:</translation>
        </message>
        <message>
            <source>From </source>
            <translation>Von </translation>
        </message>
        <message>
            <source> to </source>
            <translation> bis </translation>
        </message>
        <message>
            <source>Motion Sensor Tracks</source>
            <translation>Spuren des Bewegungssensors</translation>
        </message>
        <message>
            <source>Accelerometer</source>
            <translation>Beschleunigungssensor</translation>
        </message>
        <message>
            <source>Gyroscope</source>
            <translation>Gyroskop</translation>
        </message>
        <message>
            <source>Magnetometer</source>
            <translation>Magnetometer</translation>
        </message>
        <message>
            <source>Quaternions 6 Axis</source>
            <translation>Quaternionen 6 Achsen</translation>
        </message>
        <message>
            <source>Quaternions 9 Axis</source>
            <translation>Quaternionen 9 Achsen</translation>
        </message>
        <message>
            <source>Air Pressure</source>
            <translation>Luftdruck</translation>
        </message>
        <message>
            <source>Temperature</source>
            <translation>Temperatur</translation>
        </message>
        <message>
            <source>Motion Sensor Setup</source>
            <translation>Einstellungen des Bewegungssensors</translation>
        </message>
        <message>
            <source>High Sensitivity (2g, 1000dps)</source>
            <translation>Hohe Empfindlichkeit (2g, 1000dps)</translation>
        </message>
        <message>
            <source>High Range (16g, 2000dps)</source>
            <translation>Großer Messbereich (16g, 2000dps)</translation>
        </message>
        <message>
            <source>Sampling Frequency</source>
            <translation>Abtastfrequenz</translation>
        </message>
        <message>
            <source>Advanced</source>
            <translation>Erweitert</translation>
        </message>
        <message>
            <source>Wipe Device Memory</source>
            <translation>Gerätespeicher löschen</translation>
        </message>
        <message>
            <source>Start Sync Pattern</source>
            <translation>Sync-Muster starten</translation>
        </message>
        <message>
            <source>Disable LEDs</source>
            <translation>LEDs ausschalten</translation>
        </message>
        <message>
            <source>Timed Measurement</source>
            <translation>Zeitgesteuerte Messung</translation>
        </message>
        <message>
            <source>End</source>
            <translation>Ende</translation>
        </message>
        <message>
            <source>Measurement State</source>
            <translation>Messungsstatus</translation>
        </message>
        <message>
            <source>No cardio shirt</source>
            <translation>Kein Kardio-Shirt</translation>
        </message>
        <message>
            <source>This build cannot connect a cardio shirt: live recording, publishing and the shirt&apos;s measurement are not available.</source>
            <translation>Diese Version kann kein Kardio-Shirt verbinden: Live-Aufzeichnung, Veröffentlichung und die Messung des Shirts sind nicht verfügbar.</translation>
        </message>
        <message>
            <source>Cardio shirt %1: not found. Switch it on and check its address in the settings.</source>
            <translation>Kardio-Shirt %1: nicht gefunden. Schalten Sie es ein und prüfen Sie seine Adresse in den Einstellungen.</translation>
        </message>
        <message>
            <source>Cardio shirt %1 (%2): connected%3</source>
            <translation>Kardio-Shirt %1 (%2): verbunden%3</translation>
        </message>
        <message>
            <source>, streaming</source>
            <translation>, sendet</translation>
        </message>
        <message>
            <source>Cardio shirt %1 (%2): not connected</source>
            <translation>Kardio-Shirt %1 (%2): nicht verbunden</translation>
        </message>
        <message>
            <source>This computer has no motion sensor: the G Force plot stays empty.</source>
            <translation>Dieser Computer hat keinen Bewegungssensor: Das G-Kraft-Diagramm bleibt leer.</translation>
        </message>
        <message>
            <source>No MQTT broker is set: the live data is not published. Set one under Settings, &quot;MQTT Broker&quot;.</source>
            <translation>Es ist kein MQTT-Broker eingestellt: Die Live-Daten werden nicht veröffentlicht. Stellen Sie einen unter Einstellungen, „MQTT-Broker“, ein.</translation>
        </message>
        <message>
            <source>Live data is published to %1 while the shirt streams.</source>
            <translation>Live-Daten werden an %1 veröffentlicht, solange das Shirt sendet.</translation>
        </message>
        <message>
            <source>New Run</source>
            <translation>Neuer Lauf</translation>
        </message>
        <message>
            <source>This build cannot set up the running sensors.</source>
            <translation>Diese Version kann die Laufsensoren nicht einrichten.</translation>
        </message>
        <message>
            <source>Starting...</source>
            <translation>Wird gestartet...</translation>
        </message>
        <message>
            <source>Run</source>
            <translation>Lauf</translation>
        </message>
        <message>
            <source>Processing...</source>
            <translation>Wird verarbeitet...</translation>
        </message>
        <message>
            <source>Connection unsuccessful</source>
            <translation>Verbindung fehlgeschlagen</translation>
        </message>
        <message>
            <source>Please check both sensors are powered on and try again</source>
            <translation>Bitte prüfen Sie, ob beide Sensoren eingeschaltet sind, und versuchen Sie es erneut</translation>
        </message>
        <message>
            <source>Athlete</source>
            <translation>Athlet</translation>
        </message>
        <message>
            <source>(No Athletes defined)</source>
            <translation>(Keine Athleten definiert)</translation>
        </message>
        <message>
            <source>Description</source>
            <translation>Beschreibung</translation>
        </message>
        <message>
            <source>(none)</source>
            <translation>(keine)</translation>
        </message>
        <message>
            <source>enter description...</source>
            <translation>Beschreibung eingeben...</translation>
        </message>
        <message>
            <source>Run Number</source>
            <translation>Laufnummer</translation>
        </message>
        <message>
            <source>Stopwatch</source>
            <translation>Stoppuhr</translation>
        </message>
        <message>
            <source>(Pause)</source>
            <translation>(Pause)</translation>
        </message>
        <message>
            <source>(Running)</source>
            <translation>(Läuft)</translation>
        </message>
        <message>
            <source>Kit is still running. Stop now?</source>
            <translation>Das Kit läuft noch. Jetzt stoppen?</translation>
        </message>
        <message>
            <source>Record Raw Data</source>
            <translation>Rohdaten aufzeichnen</translation>
        </message>
        <message>
            <source>Initialize</source>
            <translation>Initialisieren</translation>
        </message>
        <message>
            <source>Connect</source>
            <translation>Verbinden</translation>
        </message>
        <message>
            <source>Add Split</source>
            <translation>Zwischenzeit hinzufügen</translation>
        </message>
        <message>
            <source>Start Run</source>
            <translation>Lauf starten</translation>
        </message>
        <message>
            <source>End Run</source>
            <translation>Lauf beenden</translation>
        </message>
        <message>
            <source>Finalize</source>
            <translation>Abschließen</translation>
        </message>
        <message>
            <source>Splits</source>
            <translation>Zwischenzeiten</translation>
        </message>
        <message>
            <source>Report</source>
            <translation>Bericht</translation>
        </message>
        <message>
            <source>Process all</source>
            <translation>Alle verarbeiten</translation>
        </message>
        <message>
            <source>Processing</source>
            <translation>Verarbeitung</translation>
        </message>
        <message>
            <source>Failed.</source>
            <translation>Fehlgeschlagen.</translation>
        </message>
        <message>
            <source>Upload incomplete from: </source>
            <translation>Upload unvollständig von: </translation>
        </message>
        <message>
            <source>Speed: </source>
            <translation>Geschwindigkeit: </translation>
        </message>
        <message>
            <source>Unloading</source>
            <translation>Entladen</translation>
        </message>
        <message>
            <source>Start Date</source>
            <translation>Startdatum</translation>
        </message>
        <message>
            <source>Start Time</source>
            <translation>Startzeit</translation>
        </message>
        <message>
            <source>Recording</source>
            <translation>Aufzeichnung</translation>
        </message>
        <message>
            <source>Stop Date</source>
            <translation>Enddatum</translation>
        </message>
        <message>
            <source>Stop Time</source>
            <translation>Endzeit</translation>
        </message>
        <message>
            <source>Bluetooth power save</source>
            <translation>Bluetooth-Energiesparen</translation>
        </message>
        <message>
            <source>To allow long term measurements of up to one week, this feature reduces Bluetooth power consumption with a less aggressive reconnect behaviour when the connection to the heart rate sensor has been lost. When unable to connect (eg. when the heart rate sensor is not worn for sleeping, reconnecting tries will be more often when unckecked with the cost of higher power consumption.)</source>
            <translation>Damit Langzeitmessungen von bis zu einer Woche möglich sind, senkt diese Funktion den Bluetooth-Energieverbrauch durch ein zurückhaltenderes Wiederverbinden, wenn die Verbindung zum Herzfrequenzsensor verloren ging. Kann keine Verbindung hergestellt werden (z. B. wenn der Herzfrequenzsensor beim Schlafen nicht getragen wird), wird ohne diese Option häufiger ein Wiederverbinden versucht, auf Kosten eines höheren Energieverbrauchs.</translation>
        </message>
        <message>
            <source>Status LED active</source>
            <translation>Status-LED aktiv</translation>
        </message>
        <message>
            <source>For minimum power consumption, the Korvan VELOR devices just blink in their role dependent color before the measurement start. For short measurements, this feature can be used to illustrate the current status of the device. For a detailed description of the blink codes please consult the Korvan VELOR User Manual.</source>
            <translation>Für minimalen Energieverbrauch blinken die Korvan VELOR Geräte vor dem Messbeginn nur in der Farbe ihrer Rolle. Bei kurzen Messungen kann diese Funktion den aktuellen Status des Geräts anzeigen. Eine genaue Beschreibung der Blinkcodes finden Sie im Korvan VELOR Benutzerhandbuch.</translation>
        </message>
        <message>
            <source>Record Raw Motion</source>
            <translation>Rohe Bewegungsdaten aufzeichnen</translation>
        </message>
        <message>
            <source>Record Air Pressure</source>
            <translation>Luftdruck aufzeichnen</translation>
        </message>
        <message>
            <source>Select online</source>
            <translation>Verbundene auswählen</translation>
        </message>
        <message>
            <source>Enter sports</source>
            <translation>Sport eintragen</translation>
        </message>
        <message>
            <source>No Kits in measurement!</source>
            <translation>Keine Kits in der Messung!</translation>
        </message>
        <message>
            <source>No Kit is ready to be started.</source>
            <translation>Kein Kit ist startbereit.</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Add more Kits</source>
            <translation>Weitere Kits hinzufügen</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Manually Stop Measurement</source>
            <translation>Messung manuell beenden</translation>
        </message>
        <message>
            <source>Proceed</source>
            <translation>Fortfahren</translation>
        </message>
        <message>
            <source>Measurement Stop Time not yet reached.</source>
            <translation>Das geplante Messende ist noch nicht erreicht.</translation>
        </message>
        <message>
            <source>Do you want to override planned stop time? Please note that data analysis will only provide data up to current time when proceeding.</source>
            <translation>Möchten Sie das geplante Messende übergehen? Bitte beachten Sie, dass die Datenanalyse beim Fortfahren nur Daten bis zum aktuellen Zeitpunkt liefert.</translation>
        </message>
        <message>
            <source>Active Tasks</source>
            <translation>Aktive Aufgaben</translation>
        </message>
        <message>
            <source>Collecting</source>
            <translation>Wird gesammelt</translation>
        </message>
        <message>
            <source>Kits selection (%1 selected)</source>
            <translation>Kit-Auswahl (%1 ausgewählt)</translation>
        </message>
        <message>
            <source>Kits in measurement (1 Kit)</source>
            <translation>Kits in der Messung (1 Kit)</translation>
        </message>
        <message>
            <source>Kits in measurement (%1 Kits)</source>
            <translation>Kits in der Messung (%1 Kits)</translation>
        </message>
        <message>
            <source>1 Kit is ready to be started.</source>
            <translation>1 Kit ist startbereit.</translation>
        </message>
        <message>
            <source>%1 Kits are ready to be started.</source>
            <translation>%1 Kits sind startbereit.</translation>
        </message>
        <message>
            <source>Stop 1 Kit</source>
            <translation>1 Kit stoppen</translation>
        </message>
        <message>
            <source>Stop %1 Kits</source>
            <translation>%1 Kits stoppen</translation>
        </message>
        <message>
            <source>Processing finished</source>
            <translation>Verarbeitung abgeschlossen</translation>
        </message>
        <message>
            <source>Processing the run...</source>
            <translation>Der Lauf wird verarbeitet...</translation>
        </message>
        <message>
            <source>Upload failed</source>
            <translation>Hochladen fehlgeschlagen</translation>
        </message>
        <message>
            <source>Upload cancelled</source>
            <translation>Hochladen abgebrochen</translation>
        </message>
        <message>
            <source>Upload incomplete</source>
            <translation>Hochladen unvollständig</translation>
        </message>
        <message>
            <source>Upload finished</source>
            <translation>Hochladen abgeschlossen</translation>
        </message>
        <message>
            <source>Name:</source>
            <translation>Name:</translation>
        </message>
        <message>
            <source>Dimensions:</source>
            <translation>Abmessungen:</translation>
        </message>
        <message>
            <source>meters</source>
            <translation>Meter</translation>
        </message>
        <message>
            <source>Deca Config</source>
            <translation>Deca-Konfiguration</translation>
        </message>
        <message>
            <source>Round Time</source>
            <translation>Rundenzeit</translation>
        </message>
        <message>
            <source>Some kits are active in another measurement.
Active kits have to be stopped first to be included in a new measurement.
Otherwise remove active kits from measurement to start it.</source>
            <translation>Einige Kits sind in einer anderen Messung aktiv.
Aktive Kits müssen zuerst gestoppt werden, um in eine neue Messung aufgenommen zu werden.
Entfernen Sie andernfalls die aktiven Kits aus der Messung, um sie zu starten.</translation>
        </message>
        <message>
            <source>Stat</source>
            <translation>Kennzahl</translation>
        </message>
        <message numerus="yes">
            <source>Publishing to %1: %n message acknowledged</source>
            <translation>
                <numerusform>Veröffentlichung an %1: %n Nachricht bestätigt</numerusform>
                <numerusform>Veröffentlichung an %1: %n Nachrichten bestätigt</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Publishing to %1: %n messages acknowledged</source>
            <translation>
                <numerusform>Veröffentlichung an %1: %n Nachricht bestätigt</numerusform>
                <numerusform>Veröffentlichung an %1: %n Nachrichten bestätigt</numerusform>
            </translation>
        </message>
        <message>
            <source>Process Again</source>
            <translation>Erneut verarbeiten</translation>
        </message>
        <message>
            <source>%1 is processed already. Its results are replaced once the new processing has finished; an abort keeps them.</source>
            <translation>%1 ist bereits verarbeitet. Die Ergebnisse werden ersetzt, sobald die neue Verarbeitung abgeschlossen ist; ein Abbruch behält sie.</translation>
        </message>
        <message>
            <source>Kits of this measurement are processed already. Their results are replaced once the new processing has finished; an abort keeps them.</source>
            <translation>Kits dieser Messung sind bereits verarbeitet. Ihre Ergebnisse werden ersetzt, sobald die neue Verarbeitung abgeschlossen ist; ein Abbruch behält sie.</translation>
        </message>
        <message>
            <source>G Force</source>
            <translation>G-Kraft</translation>
        </message>
        <message>
            <source>X</source>
            <translation>X</translation>
        </message>
        <message>
            <source>Y</source>
            <translation>Y</translation>
        </message>
        <message>
            <source>Z</source>
            <translation>Z</translation>
        </message>
        <message>
            <source>ECG</source>
            <translation>EKG</translation>
        </message>
        <message>
            <source>Channel 1</source>
            <translation>Kanal 1</translation>
        </message>
        <message>
            <source>Channel 2</source>
            <translation>Kanal 2</translation>
        </message>
        <message>
            <source>Channel 3</source>
            <translation>Kanal 3</translation>
        </message>
    </context>
    <context>
        <name>MeasurementExport</name>
        <message>
            <source>An export is still running. Wait until it is done, then export again.</source>
            <translation>Ein Export läuft noch. Warten Sie, bis er fertig ist, und exportieren Sie dann erneut.</translation>
        </message>
        <message>
            <source>Nothing to export in this measurement</source>
            <translation>In dieser Messung gibt es nichts zu exportieren</translation>
        </message>
        <message>
            <source>measurement reports</source>
            <translation>Messungsberichte</translation>
        </message>
        <message>
            <source>Done Exporting measurement</source>
            <translation>Export der Messung abgeschlossen</translation>
        </message>
        <message>
            <source>Files written to: %1</source>
            <translation>Dateien geschrieben nach: %1</translation>
        </message>
        <message>
            <source>Export cancelled</source>
            <translation>Export abgebrochen</translation>
        </message>
        <message>
            <source>Export failed for: %1</source>
            <translation>Export fehlgeschlagen für: %1</translation>
        </message>
        <message>
            <source>Exporting </source>
            <translation>Exportiere </translation>
        </message>
        <message>
            <source>Measurement</source>
            <translation>Messung</translation>
        </message>
        <message>
            <source>Nothing to export for: %1 (no processed data).</source>
            <translation>Nichts zu exportieren für: %1 (keine verarbeiteten Daten).</translation>
        </message>
        <message>
            <source>Export failed: the measurement&apos;s data was unloaded or replaced while it was exported. The unfinished files were removed; open the measurement and export again.</source>
            <translation>Export fehlgeschlagen: Die Daten der Messung wurden während des Exports entladen oder ersetzt. Die unfertigen Dateien wurden entfernt; öffnen Sie die Messung und exportieren Sie erneut.</translation>
        </message>
    </context>
    <context>
        <name>Measurements</name>
        <message>
            <source>No measurements yet</source>
            <translation>Noch keine Messungen</translation>
        </message>
        <message>
            <source>This list will display all your measurements.</source>
            <translation>Diese Liste zeigt alle Ihre Messungen.</translation>
        </message>
        <message>
            <source> devices</source>
            <translation> Geräte</translation>
        </message>
        <message>
            <source>From</source>
            <translation>Von</translation>
        </message>
        <message>
            <source>To</source>
            <translation>Bis</translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>&amp;Neu</translation>
        </message>
        <message>
            <source>Delete Measurement</source>
            <translation>Messung löschen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following measurement?</source>
            <translation>Möchten Sie die folgende Messung wirklich löschen?</translation>
        </message>
        <message>
            <source>Active</source>
            <translation>Aktiv</translation>
        </message>
        <message>
            <source>No active measurements.</source>
            <translation>Keine aktiven Messungen.</translation>
        </message>
        <message>
            <source>The currently active measurement will show up here.</source>
            <translation>Die gerade aktive Messung erscheint hier.</translation>
        </message>
        <message>
            <source>Pending</source>
            <translation>Geplant</translation>
        </message>
        <message>
            <source>No pending measurements.</source>
            <translation>Keine geplanten Messungen.</translation>
        </message>
        <message>
            <source>Set a new measurement to show up here.</source>
            <translation>Legen Sie eine neue Messung an, damit sie hier erscheint.</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Abgeschlossen</translation>
        </message>
        <message>
            <source>No finished measurements.</source>
            <translation>Keine abgeschlossenen Messungen.</translation>
        </message>
        <message>
            <source>Completed measurements will show up here.</source>
            <translation>Abgeschlossene Messungen erscheinen hier.</translation>
        </message>
    </context>
    <context>
        <name>MeasurementsList</name>
        <message>
            <source>No items</source>
            <translation>Keine Einträge</translation>
        </message>
        <message>
            <source>No items to show in this view.</source>
            <translation>In dieser Ansicht gibt es keine Einträge.</translation>
        </message>
        <message>
            <source>Subjects</source>
            <translation>Personen</translation>
        </message>
        <message>
            <source>to</source>
            <translation>bis</translation>
        </message>
        <message>
            <source>Subjects:</source>
            <translation>Personen:</translation>
        </message>
        <message>
            <source>Start:</source>
            <translation>Start:</translation>
        </message>
        <message>
            <source>Stop:</source>
            <translation>Ende:</translation>
        </message>
        <message>
            <source>%1 ago</source>
            <translation>vor %1</translation>
        </message>
        <message>
            <source>%1 until start</source>
            <translation>noch %1 bis zum Start</translation>
        </message>
        <message>
            <source>%1 until finished</source>
            <translation>noch %1 bis zum Ende</translation>
        </message>
    </context>
    <context>
        <name>MqttConnection</name>
        <message>
            <source>the broker refused this client: it does not speak this version of MQTT</source>
            <translation>der Broker hat diesen Client abgelehnt: Er unterstützt diese MQTT-Version nicht</translation>
        </message>
        <message>
            <source>the broker refused this client: it does not accept its client id</source>
            <translation>der Broker hat diesen Client abgelehnt: Er nimmt seine Client-ID nicht an</translation>
        </message>
        <message>
            <source>the broker refused this client: its MQTT service is not available</source>
            <translation>der Broker hat diesen Client abgelehnt: Sein MQTT-Dienst ist nicht verfügbar</translation>
        </message>
        <message>
            <source>the broker refused this client: bad user name or password</source>
            <translation>der Broker hat diesen Client abgelehnt: Benutzername oder Passwort falsch</translation>
        </message>
        <message>
            <source>the broker refused this client: not authorised</source>
            <translation>der Broker hat diesen Client abgelehnt: nicht berechtigt</translation>
        </message>
        <message>
            <source>The connection could not be made.</source>
            <translation>Die Verbindung konnte nicht hergestellt werden.</translation>
        </message>
        <message>
            <source>the connection to the broker was lost</source>
            <translation>die Verbindung zum Broker ist abgebrochen</translation>
        </message>
        <message>
            <source>the broker refused this client</source>
            <translation>der Broker hat diesen Client abgelehnt</translation>
        </message>
        <message>
            <source>the broker answered outside the MQTT protocol</source>
            <translation>der Broker hat außerhalb des MQTT-Protokolls geantwortet</translation>
        </message>
        <message>
            <source>no connection to the broker</source>
            <translation>keine Verbindung zum Broker</translation>
        </message>
    </context>
    <context>
        <name>NetworkFailures</name>
        <message>
            <source>the server refused the connection</source>
            <translation>der Server hat die Verbindung abgelehnt</translation>
        </message>
        <message>
            <source>the server closed the connection</source>
            <translation>der Server hat die Verbindung geschlossen</translation>
        </message>
        <message>
            <source>the server&apos;s name was not found</source>
            <translation>der Name des Servers wurde nicht gefunden</translation>
        </message>
        <message>
            <source>the server did not answer in time</source>
            <translation>der Server hat nicht rechtzeitig geantwortet</translation>
        </message>
        <message>
            <source>the transfer was cancelled</source>
            <translation>die Übertragung wurde abgebrochen</translation>
        </message>
        <message>
            <source>no secure connection could be made (the server&apos;s certificate was not accepted)</source>
            <translation>es konnte keine sichere Verbindung hergestellt werden (das Zertifikat des Servers wurde nicht angenommen)</translation>
        </message>
        <message>
            <source>the network is not available</source>
            <translation>das Netzwerk ist nicht verfügbar</translation>
        </message>
        <message>
            <source>the server redirected the request too often</source>
            <translation>der Server hat die Anfrage zu oft umgeleitet</translation>
        </message>
        <message>
            <source>the server redirected the request to an unencrypted address</source>
            <translation>der Server hat die Anfrage an eine unverschlüsselte Adresse umgeleitet</translation>
        </message>
        <message>
            <source>the proxy server could not be used</source>
            <translation>der Proxyserver konnte nicht verwendet werden</translation>
        </message>
        <message>
            <source>the server denied access</source>
            <translation>der Server hat den Zugriff verweigert</translation>
        </message>
        <message>
            <source>the server does not have the file</source>
            <translation>der Server hat die Datei nicht</translation>
        </message>
        <message>
            <source>the server did not accept the user name and password</source>
            <translation>der Server hat Benutzername und Passwort nicht angenommen</translation>
        </message>
        <message>
            <source>the server failed with an internal error</source>
            <translation>der Server ist mit einem internen Fehler gescheitert</translation>
        </message>
        <message>
            <source>the server&apos;s service is not available now</source>
            <translation>der Dienst des Servers ist zurzeit nicht verfügbar</translation>
        </message>
        <message>
            <source>the address names a protocol that is not supported</source>
            <translation>die Adresse nennt ein Protokoll, das nicht unterstützt wird</translation>
        </message>
        <message>
            <source>the server cannot be reached over the network</source>
            <translation>der Server ist über das Netzwerk nicht erreichbar</translation>
        </message>
    </context>
    <context>
        <name>NotificationHub</name>
        <message>
            <source>No data to upload. Measurement not found or all devices offline.</source>
            <translation>Keine Daten zum Hochladen. Messung nicht gefunden oder alle Geräte getrennt.</translation>
        </message>
    </context>
    <context>
        <name>OrientationPebbloPlot3D</name>
        <message>
            <source>Orientation (DMP) 6-axis for device </source>
            <translation>Orientierung (DMP) 6 Achsen für Gerät </translation>
        </message>
        <message>
            <source>Orientation Madgwick for device </source>
            <translation>Orientierung Madgwick für Gerät </translation>
        </message>
        <message>
            <source>Orientation Mahony for device </source>
            <translation>Orientierung Mahony für Gerät </translation>
        </message>
        <message>
            <source>Orientation 9-axis for device </source>
            <translation>Orientierung 9 Achsen für Gerät </translation>
        </message>
        <message>
            <source>pitch</source>
            <translation>Nicken</translation>
        </message>
        <message>
            <source>roll</source>
            <translation>Rollen</translation>
        </message>
        <message>
            <source>yaw</source>
            <translation>Gieren</translation>
        </message>
    </context>
    <context>
        <name>OrientationProjection</name>
        <message>
            <source>Orientation Projection</source>
            <translation>Orientierungsprojektion</translation>
        </message>
    </context>
    <context>
        <name>PlaceSetupDialog</name>
        <message>
            <source>Set up place</source>
            <translation>Platz einrichten</translation>
        </message>
        <message>
            <source>Place width: </source>
            <translation>Breite des Platzes: </translation>
        </message>
        <message>
            <source>Place height: </source>
            <translation>Höhe des Platzes: </translation>
        </message>
        <message>
            <source>Payload: </source>
            <translation>Nutzdaten: </translation>
        </message>
        <message>
            <source>Round Time</source>
            <translation>Rundenzeit</translation>
        </message>
        <message>
            <source>Record Anchor UWB Stats</source>
            <translation>UWB-Statistik der Anker aufzeichnen</translation>
        </message>
        <message>
            <source>Deca Config</source>
            <translation>Deca-Konfiguration</translation>
        </message>
        <message>
            <source>Setup Place</source>
            <translation>Platz einrichten</translation>
        </message>
        <message>
            <source>Anchor %1: </source>
            <translation>Anker %1: </translation>
        </message>
        <message>
            <source>set up</source>
            <translation>eingerichtet</translation>
        </message>
        <message>
            <source>no answer</source>
            <translation>keine Antwort</translation>
        </message>
        <message>
            <source>%1 of %2 answers</source>
            <translation>%1 von %2 Antworten</translation>
        </message>
        <message>
            <source>This place has no time master: put an anchor at the time master&apos;s slot (7).</source>
            <translation>Dieser Ort hat keinen Zeitmaster: Setzen Sie einen Anker auf den Platz des Zeitmasters (7).</translation>
        </message>
        <message>
            <source>0: No Payload</source>
            <translation>0: Keine Nutzdaten</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Fail</source>
            <translation>Fehlgeschlagen</translation>
        </message>
    </context>
    <context>
        <name>PlayerConfigDialog</name>
        <message>
            <source>Player Configuration</source>
            <translation>Spielerkonfiguration</translation>
        </message>
        <message>
            <source>Please enter a Player name</source>
            <translation>Bitte geben Sie einen Spielernamen ein</translation>
        </message>
        <message>
            <source>Player name</source>
            <translation>Name des Spielers</translation>
        </message>
        <message>
            <source>Please enter a Player number</source>
            <translation>Bitte geben Sie eine Rückennummer ein</translation>
        </message>
        <message>
            <source>Player number</source>
            <translation>Rückennummer</translation>
        </message>
        <message>
            <source>Team</source>
            <translation>Mannschaft</translation>
        </message>
        <message>
            <source>Team A</source>
            <translation>Mannschaft A</translation>
        </message>
        <message>
            <source>Team B</source>
            <translation>Mannschaft B</translation>
        </message>
        <message>
            <source>Age in years</source>
            <translation>Alter in Jahren</translation>
        </message>
        <message>
            <source>age</source>
            <translation>Alter</translation>
        </message>
        <message>
            <source>Height in cm</source>
            <translation>Größe in cm</translation>
        </message>
        <message>
            <source>height</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Weight in kg</source>
            <translation>Gewicht in kg</translation>
        </message>
        <message>
            <source>weight</source>
            <translation>Gewicht</translation>
        </message>
        <message>
            <source>Shin Left</source>
            <translation>Schienbein links</translation>
        </message>
        <message>
            <source>Shin Right</source>
            <translation>Schienbein rechts</translation>
        </message>
        <message>
            <source>(not assigned)</source>
            <translation>(nicht zugeordnet)</translation>
        </message>
        <message>
            <source>Release</source>
            <translation>Freigeben</translation>
        </message>
        <message>
            <source>Select</source>
            <translation>Auswählen</translation>
        </message>
    </context>
    <context>
        <name>Players</name>
        <message>
            <source>Players</source>
            <translation>Spieler</translation>
        </message>
        <message>
            <source>Import</source>
            <translation>Importieren</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Export</translation>
        </message>
        <message>
            <source>Players cannot be created in this build.</source>
            <translation>Spieler können in dieser Version nicht angelegt werden.</translation>
        </message>
        <message>
            <source>Choose Kit definition file</source>
            <translation>Kit-Definitionsdatei wählen</translation>
        </message>
        <message>
            <source>Korvan kit definition (*.zip)</source>
            <translation>Korvan Kit-Definition (*.zip)</translation>
        </message>
        <message>
            <source>All files (*)</source>
            <translation>Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Kits imported from file: </source>
            <translation>Kits importiert aus Datei: </translation>
        </message>
        <message>
            <source>Choose where to store Kit definition</source>
            <translation>Speicherort für die Kit-Definition wählen</translation>
        </message>
        <message>
            <source>Kits exported to: </source>
            <translation>Kits exportiert nach: </translation>
        </message>
    </context>
    <context>
        <name>PlayersList</name>
        <message>
            <source>No available Kits</source>
            <translation>Keine verfügbaren Kits</translation>
        </message>
        <message>
            <source>No Kits yet</source>
            <translation>Noch keine Kits</translation>
        </message>
        <message>
            <source>There are no available Kits to include in the new measurement. Either your Kits are powered off, not connected to the computer or already running in a different measurement.</source>
            <translation>Es sind keine Kits verfügbar, die in die neue Messung aufgenommen werden können. Ihre Kits sind entweder ausgeschaltet, nicht mit dem Computer verbunden oder laufen bereits in einer anderen Messung.</translation>
        </message>
        <message>
            <source>This list will display all your Kits.</source>
            <translation>Diese Liste zeigt alle Ihre Kits.</translation>
        </message>
        <message>
            <source>EUIs </source>
            <translation>EUIs </translation>
        </message>
        <message>
            <source>Team </source>
            <translation>Mannschaft </translation>
        </message>
        <message>
            <source>Player </source>
            <translation>Spieler </translation>
        </message>
        <message>
            <source>Delete Kit</source>
            <translation>Kit löschen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following kit?</source>
            <translation>Möchten Sie das folgende Kit wirklich löschen?</translation>
        </message>
    </context>
    <context>
        <name>PlotLabel</name>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>End</source>
            <translation>Ende</translation>
        </message>
    </context>
    <context>
        <name>PlotterBottomBar</name>
        <message>
            <source>Zoom X</source>
            <translation>X-Zoom</translation>
        </message>
        <message>
            <source>Live Mode</source>
            <translation>Live-Modus</translation>
        </message>
        <message>
            <source>Update Rate:</source>
            <translation>Aktualisierungsrate:</translation>
        </message>
        <message>
            <source>Fast (60fps)</source>
            <translation>Schnell (60 fps)</translation>
        </message>
        <message>
            <source>Medium (30 fps)</source>
            <translation>Mittel (30 fps)</translation>
        </message>
        <message>
            <source>Slow (15fps)</source>
            <translation>Langsam (15 fps)</translation>
        </message>
    </context>
    <context>
        <name>PlotterChooser</name>
        <message>
            <source>Available Plotters</source>
            <translation>Verfügbare Diagramme</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Device:</source>
            <translation>Gerät:</translation>
        </message>
    </context>
    <context>
        <name>PlotterController</name>
        <message>
            <source>Measurement</source>
            <translation>Messung</translation>
        </message>
        <message>
            <source>Error: measurement not set</source>
            <translation>Fehler: Messung nicht gesetzt</translation>
        </message>
        <message>
            <source>Kit</source>
            <translation>Kit</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>Gerät</translation>
        </message>
        <message>
            <source>Legends</source>
            <translation>Legenden</translation>
        </message>
        <message>
            <source>Annotations</source>
            <translation>Anmerkungen</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>Zoom</translation>
        </message>
        <message>
            <source>Autoscale Y Axis</source>
            <translation>Y-Achse automatisch skalieren</translation>
        </message>
        <message>
            <source>Reset Zoom</source>
            <translation>Zoom zurücksetzen</translation>
        </message>
        <message>
            <source>Tagging</source>
            <translation>Markieren</translation>
        </message>
        <message>
            <source>%1 Plotter (Live Mode)</source>
            <translation>%1 Plotter (Live-Modus)</translation>
        </message>
        <message>
            <source>%1 Plotter (Offline Mode)</source>
            <translation>%1 Plotter (Offline-Modus)</translation>
        </message>
        <message>
            <source>Live stream of measurement %1 on</source>
            <translation>Live-Stream der Messung %1 ein</translation>
        </message>
        <message>
            <source>Live stream of measurement %1 off</source>
            <translation>Live-Stream der Messung %1 aus</translation>
        </message>
    </context>
    <context>
        <name>PlotterModel</name>
        <message>
            <source>VideoPlotter</source>
            <translation>Video</translation>
        </message>
        <message>
            <source>GonioMetry Line Series </source>
            <translation>Goniometrie (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Absolute Angles Line Series </source>
            <translation>Absolute Winkel (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Ground Contact </source>
            <translation>Bodenkontakt </translation>
        </message>
        <message>
            <source>Accelerometer Line Series </source>
            <translation>Beschleunigungssensor (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Gyroscope Line Series </source>
            <translation>Gyroskop (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Magnetometer Line Series </source>
            <translation>Magnetometer (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Air Pressure Line Series </source>
            <translation>Luftdruck (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Temperature Line Series </source>
            <translation>Temperatur (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Accelerometer Earth Reference Line Series </source>
            <translation>Beschleunigung erdbezogen (Liniendiagramm) </translation>
        </message>
        <message>
            <source>Orientation 3D Madgwick</source>
            <translation>Orientierung 3D Madgwick</translation>
        </message>
        <message>
            <source>Orientation 3D Mahony</source>
            <translation>Orientierung 3D Mahony</translation>
        </message>
        <message>
            <source>Orientation 3D 6Axis DMP</source>
            <translation>Orientierung 3D 6 Achsen DMP</translation>
        </message>
        <message>
            <source>Orientation 3D MAD</source>
            <translation>Orientierung 3D MAD</translation>
        </message>
        <message>
            <source>Orientation 3D MAH</source>
            <translation>Orientierung 3D MAH</translation>
        </message>
        <message>
            <source>Orientation 3D 9Axis MPL</source>
            <translation>Orientierung 3D 9 Achsen MPL</translation>
        </message>
        <message>
            <source>Magnetometer Calibration</source>
            <translation>Magnetometer-Kalibrierung</translation>
        </message>
        <message>
            <source>Acceleration Earth referenced 3D </source>
            <translation>Beschleunigung erdbezogen 3D </translation>
        </message>
        <message>
            <source>OrientationProjection</source>
            <translation>Orientierungsprojektion</translation>
        </message>
    </context>
    <context>
        <name>PlotterWindow</name>
        <message>
            <source>Visualization</source>
            <translation>Visualisierung</translation>
        </message>
        <message>
            <source>Dashboard</source>
            <translation>Dashboard</translation>
        </message>
        <message>
            <source>Detailed Data</source>
            <translation>Detaildaten</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>Processor</name>
        <message>
            <source>All processings aborted</source>
            <translation>Alle Verarbeitungen abgebrochen</translation>
        </message>
        <message numerus="yes">
            <source>Processing failed: its results could not be stored (%n file(s) not written). Check that the disk has free space and is writable, then process again.</source>
            <translation>
                <numerusform>Verarbeitung fehlgeschlagen: Ihre Ergebnisse konnten nicht gespeichert werden (%n Datei nicht geschrieben). Prüfen Sie, ob der Datenträger freien Platz hat und beschreibbar ist, und verarbeiten Sie dann erneut.</numerusform>
                <numerusform>Verarbeitung fehlgeschlagen: Ihre Ergebnisse konnten nicht gespeichert werden (%n Dateien nicht geschrieben). Prüfen Sie, ob der Datenträger freien Platz hat und beschreibbar ist, und verarbeiten Sie dann erneut.</numerusform>
            </translation>
        </message>
        <message>
            <source>All processings done</source>
            <translation>Alle Verarbeitungen abgeschlossen</translation>
        </message>
        <message>
            <source>Processing failed: the measurement&apos;s data was unloaded or replaced while it was processed. Its results are incomplete; open the measurement and process it again.</source>
            <translation>Verarbeitung fehlgeschlagen: Die Daten der Messung wurden während der Verarbeitung entladen oder ersetzt. Ihre Ergebnisse sind unvollständig; öffnen Sie die Messung und verarbeiten Sie sie erneut.</translation>
        </message>
    </context>
    <context>
        <name>ProcessorChooser</name>
        <message>
            <source>StrideLength</source>
            <translation>Schrittlänge</translation>
        </message>
        <message>
            <source>Goniometry</source>
            <translation>Goniometrie</translation>
        </message>
        <message>
            <source>Madgwick Quaternions</source>
            <translation>Madgwick-Quaternionen</translation>
        </message>
        <message>
            <source>Mahony Quaternions</source>
            <translation>Mahony-Quaternionen</translation>
        </message>
        <message>
            <source>Accelerometer EarthReferenced</source>
            <translation>Beschleunigung erdbezogen</translation>
        </message>
        <message>
            <source>Magnetometer Compensation</source>
            <translation>Magnetometer-Kompensation</translation>
        </message>
        <message>
            <source>Available Processors</source>
            <translation>Verfügbare Verarbeitungen</translation>
        </message>
    </context>
    <context>
        <name>ProcessorController</name>
        <message>
            <source>The processing %1 is not available in this build. Positions are those the players&apos; sensors recorded.</source>
            <translation>Die Verarbeitung %1 ist in dieser Version nicht verfügbar. Die Positionen sind die von den Sensoren der Spieler aufgezeichneten.</translation>
        </message>
        <message>
            <source>All processings done</source>
            <translation>Alle Verarbeitungen abgeschlossen</translation>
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
            <translation>Laufen</translation>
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
        <message>
            <source>The broker address %1 lacks its closing &quot;]&quot;.</source>
            <translation>Der Broker-Adresse %1 fehlt die schließende „]“.</translation>
        </message>
        <message>
            <source>The broker address %1 is not &quot;host&quot; or &quot;host:port&quot;.</source>
            <translation>Die Broker-Adresse %1 hat nicht die Form „Host“ oder „Host:Port“.</translation>
        </message>
        <message>
            <source>Write an IPv6 broker address in brackets, as [address]:port.</source>
            <translation>Schreiben Sie eine IPv6-Broker-Adresse in Klammern, als [Adresse]:Port.</translation>
        </message>
        <message>
            <source>The broker address %1 names no host.</source>
            <translation>Die Broker-Adresse %1 nennt keinen Host.</translation>
        </message>
        <message>
            <source>The broker port %1 is not a number from 1 to 65535.</source>
            <translation>Der Broker-Port %1 ist keine Zahl von 1 bis 65535.</translation>
        </message>
        <message>
            <source>The MQTT client could not be made.</source>
            <translation>Der MQTT-Client konnte nicht erzeugt werden.</translation>
        </message>
        <message>
            <source>The MQTT broker %1 cannot be used: %2</source>
            <translation>Der MQTT-Broker %1 kann nicht verwendet werden: %2</translation>
        </message>
        <message>
            <source>The MQTT client could not start: %1</source>
            <translation>Der MQTT-Client konnte nicht starten: %1</translation>
        </message>
        <message>
            <source>No MQTT broker is connected.</source>
            <translation>Es ist kein MQTT-Broker verbunden.</translation>
        </message>
        <message>
            <source>A message to the MQTT broker was refused: %1</source>
            <translation>Eine Nachricht an den MQTT-Broker wurde abgelehnt: %1</translation>
        </message>
    </context>
    <context>
        <name>QWebdav</name>
        <message>
            <source>upload</source>
            <translation>Hochladen</translation>
        </message>
        <message>
            <source>download</source>
            <translation>Herunterladen</translation>
        </message>
        <message>
            <source>listing</source>
            <translation>Auflistung</translation>
        </message>
        <message>
            <source>folder creation</source>
            <translation>Anlegen des Ordners</translation>
        </message>
        <message>
            <source>request</source>
            <translation>Anfrage</translation>
        </message>
        <message>
            <source>%1 of %2: %3</source>
            <translation>%1 von %2: %3</translation>
        </message>
        <message>
            <source>larger than the %1 bytes expected</source>
            <translation>größer als die erwarteten %1 Bytes</translation>
        </message>
    </context>
    <context>
        <name>QWebdavDirParser</name>
        <message>
            <source>the share&apos;s listing of %1 is larger than %2 MB</source>
            <translation>die Auflistung von %1 auf der Freigabe ist größer als %2 MB</translation>
        </message>
        <message>
            <source>the share did not answer the listing of %1 in time</source>
            <translation>die Freigabe hat die Auflistung von %1 nicht rechtzeitig beantwortet</translation>
        </message>
        <message>
            <source>the share does not answer (%1). Check the connection and the share settings.</source>
            <translation>die Freigabe antwortet nicht (%1). Prüfen Sie die Verbindung und die Einstellungen der Freigabe.</translation>
        </message>
        <message>
            <source>the share answered the listing of %1 with a redirect (HTTP %2), which is not followed</source>
            <translation>die Freigabe hat die Auflistung von %1 mit einer Umleitung beantwortet (HTTP %2), der nicht gefolgt wird</translation>
        </message>
        <message>
            <source>the share answered the listing of %1 with HTTP %2</source>
            <translation>die Freigabe hat die Auflistung von %1 mit HTTP %2 beantwortet</translation>
        </message>
        <message>
            <source>the share&apos;s listing of %1 is no XML (HTTP %2, &quot;%3&quot;)</source>
            <translation>die Auflistung von %1 auf der Freigabe ist kein XML (HTTP %2, „%3“)</translation>
        </message>
        <message>
            <source>the share&apos;s listing of %1 cannot be read: %2</source>
            <translation>die Auflistung von %1 auf der Freigabe kann nicht gelesen werden: %2</translation>
        </message>
        <message>
            <source>it is larger than %1 MB</source>
            <translation>sie ist größer als %1 MB</translation>
        </message>
        <message>
            <source>it is nested more than %1 levels deep</source>
            <translation>sie ist mehr als %1 Ebenen tief verschachtelt</translation>
        </message>
        <message>
            <source>it is not a WebDAV multistatus answer</source>
            <translation>sie ist keine WebDAV-Multistatus-Antwort</translation>
        </message>
        <message>
            <source>it declares a document type</source>
            <translation>sie deklariert einen Dokumenttyp</translation>
        </message>
        <message>
            <source>the share did not answer the listing of %1 in time (%2)</source>
            <translation>die Freigabe hat die Auflistung von %1 nicht rechtzeitig beantwortet (%2)</translation>
        </message>
        <message>
            <source>the share answered the listing of %1 with HTTP %2 %3</source>
            <translation>die Freigabe hat die Auflistung von %1 mit HTTP %2 %3 beantwortet</translation>
        </message>
    </context>
    <context>
        <name>RangeSelector</name>
        <message>
            <source>Duration:
</source>
            <translation>Dauer:
</translation>
        </message>
    </context>
    <context>
        <name>RecordController</name>
        <message>
            <source>A connected sensor is already recording, please stop it first.</source>
            <translation>Ein verbundener Sensor zeichnet bereits auf, bitte stoppen Sie ihn zuerst.</translation>
        </message>
        <message>
            <source>Start recording </source>
            <translation>Aufzeichnung starten </translation>
        </message>
        <message>
            <source>Stop recording </source>
            <translation>Aufzeichnung stoppen </translation>
        </message>
        <message>
            <source>Device: %1 is sampling.</source>
            <translation>Gerät %1 tastet ab.</translation>
        </message>
        <message>
            <source>Device: %1 is stopped.</source>
            <translation>Gerät %1 ist gestoppt.</translation>
        </message>
    </context>
    <context>
        <name>Runs</name>
        <message>
            <source>Running...</source>
            <translation>Läuft...</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>Wird geladen</translation>
        </message>
        <message>
            <source>Athlete</source>
            <translation>Athlet</translation>
        </message>
        <message>
            <source>Run Info</source>
            <translation>Laufinfo</translation>
        </message>
        <message>
            <source>Date</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>No Runs yet</source>
            <translation>Noch keine Läufe</translation>
        </message>
        <message>
            <source>This list will display all your Runs.</source>
            <translation>Diese Liste zeigt alle Ihre Läufe.</translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>&amp;Neu</translation>
        </message>
        <message>
            <source>Delete Run</source>
            <translation>Lauf löschen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following Run?</source>
            <translation>Möchten Sie den folgenden Lauf wirklich löschen?</translation>
        </message>
        <message>
            <source>Filter Runs</source>
            <translation>Läufe filtern</translation>
        </message>
    </context>
    <context>
        <name>Scripts</name>
        <message>
            <source>Not scanned recently</source>
            <translation>In letzter Zeit nicht gefunden</translation>
        </message>
        <message>
            <source>Added %1</source>
            <translation>Hinzugefügt am %1</translation>
        </message>
        <message>
            <source>(not assigned)</source>
            <translation>(nicht zugeordnet)</translation>
        </message>
        <message>
            <source>Signal: %1dBm</source>
            <translation>Signal: %1 dBm</translation>
        </message>
        <message>
            <source>Added %1 ago</source>
            <translation>Hinzugefügt vor %1</translation>
        </message>
        <message numerus="yes">
            <source>%n day</source>
            <translation>
                <numerusform>%n Tag</numerusform>
                <numerusform>%n Tage</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n days</source>
            <translation>
                <numerusform>%n Tag</numerusform>
                <numerusform>%n Tage</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n hour</source>
            <translation>
                <numerusform>%n Stunde</numerusform>
                <numerusform>%n Stunden</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n hours</source>
            <translation>
                <numerusform>%n Stunde</numerusform>
                <numerusform>%n Stunden</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n minute</source>
            <translation>
                <numerusform>%n Minute</numerusform>
                <numerusform>%n Minuten</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n minutes</source>
            <translation>
                <numerusform>%n Minute</numerusform>
                <numerusform>%n Minuten</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n second</source>
            <translation>
                <numerusform>%n Sekunde</numerusform>
                <numerusform>%n Sekunden</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n seconds</source>
            <translation>
                <numerusform>%n Sekunde</numerusform>
                <numerusform>%n Sekunden</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>SensorBlock</name>
        <message>
            <source>Battery</source>
            <translation>Batterie</translation>
        </message>
        <message>
            <source>Memory</source>
            <translation>Speicher</translation>
        </message>
    </context>
    <context>
        <name>SensorSelectionDialog</name>
        <message>
            <source>Sensor Selection</source>
            <translation>Sensorauswahl</translation>
        </message>
        <message>
            <source> unassigned Devices</source>
            <translation> nicht zugeordnete Geräte</translation>
        </message>
        <message>
            <source>No unassigned devices</source>
            <translation>Keine nicht zugeordneten Geräte</translation>
        </message>
        <message>
            <source>There are no available devices for assigning to an athlete. Either release a device from an existing kit or connect more devices.</source>
            <translation>Es sind keine Geräte verfügbar, die einem Athleten zugeordnet werden können. Geben Sie entweder ein Gerät aus einem bestehenden Kit frei oder schließen Sie weitere Geräte an.</translation>
        </message>
    </context>
    <context>
        <name>SessionChooser</name>
        <message>
            <source>Profile</source>
            <translation>Profil</translation>
        </message>
        <message>
            <source>(default)</source>
            <translation>(Standard)</translation>
        </message>
        <message>
            <source>Credentials</source>
            <translation>Zugangsdaten</translation>
        </message>
        <message>
            <source>User name</source>
            <translation>Benutzername</translation>
        </message>
        <message>
            <source>Password (stored, type to replace)</source>
            <translation>Passwort (gespeichert, neu eingeben)</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Passwort</translation>
        </message>
        <message>
            <source>Session</source>
            <translation>Sitzung</translation>
        </message>
        <message>
            <source>Storage location</source>
            <translation>Speicherort</translation>
        </message>
        <message>
            <source>Create Session</source>
            <translation>Sitzung anlegen</translation>
        </message>
        <message>
            <source>Create</source>
            <translation>Anlegen</translation>
        </message>
        <message>
            <source>Session name:</source>
            <translation>Name der Sitzung:</translation>
        </message>
        <message>
            <source>New session name</source>
            <translation>Name der neuen Sitzung</translation>
        </message>
        <message>
            <source>Choose session folder</source>
            <translation>Ordner für die Sitzung wählen</translation>
        </message>
        <message>
            <source>Delete Session</source>
            <translation>Sitzung löschen</translation>
        </message>
        <message>
            <source>Are you sure to delete the following session?</source>
            <translation>Möchten Sie die folgende Sitzung wirklich löschen?</translation>
        </message>
        <message>
            <source>Delete all session data? This can not be undone!</source>
            <translation>Alle Daten der Sitzung löschen? Dies kann nicht rückgängig gemacht werden!</translation>
        </message>
    </context>
    <context>
        <name>SettingSwitchBlock</name>
        <message>
            <source>Applied on next application start</source>
            <translation>Gilt ab dem nächsten Start</translation>
        </message>
    </context>
    <context>
        <name>SetupController</name>
        <message>
            <source>The set-up of device %1 failed. Check that it is connected and start the set-up again.</source>
            <translation>Die Einrichtung von Gerät %1 ist fehlgeschlagen. Prüfen Sie, ob es verbunden ist, und starten Sie die Einrichtung erneut.</translation>
        </message>
        <message>
            <source>The heart-rate belt address &quot;%1&quot; of kit %2 is not valid. Enter the belt&apos;s 12-digit address and type (t2 or t3) and start again.</source>
            <translation>Die Herzfrequenzgurt-Adresse „%1“ von Kit %2 ist ungültig. Geben Sie die 12-stellige Adresse und den Typ des Gurts (t2 oder t3) ein und starten Sie erneut.</translation>
        </message>
        <message>
            <source>Setup in progress</source>
            <translation>Einrichtung läuft</translation>
        </message>
        <message>
            <source>Kit %1 was not started: it has no sensor. Add its sensors and start again.</source>
            <translation>Kit %1 wurde nicht gestartet: Es hat keinen Sensor. Fügen Sie seine Sensoren hinzu und starten Sie erneut.</translation>
        </message>
        <message>
            <source>Kit %1 was not started: its sensor %2 is not connected. Connect it and start again.</source>
            <translation>Kit %1 wurde nicht gestartet: Sein Sensor %2 ist nicht verbunden. Verbinden Sie ihn und starten Sie erneut.</translation>
        </message>
        <message>
            <source>Kit %1 was not started: its sensors could not be sent the set-up. Check that they are connected and start again.</source>
            <translation>Kit %1 wurde nicht gestartet: Die Einrichtung konnte nicht an seine Sensoren gesendet werden. Prüfen Sie, ob sie verbunden sind, und starten Sie erneut.</translation>
        </message>
        <message>
            <source>Measurement %1: no kit was waiting to be started.</source>
            <translation>Messung %1: Kein Kit wartete auf den Start.</translation>
        </message>
        <message>
            <source>Measurement %1 was not started: no kit could be set up.</source>
            <translation>Messung %1 wurde nicht gestartet: Kein Kit konnte eingerichtet werden.</translation>
        </message>
        <message>
            <source>Measurement %1 started with %2.</source>
            <translation>Messung %1 gestartet mit %2.</translation>
        </message>
        <message>
            <source>Measurement %1 started with %2; not started: %3.</source>
            <translation>Messung %1 gestartet mit %2; nicht gestartet: %3.</translation>
        </message>
    </context>
    <context>
        <name>SetupControllerCardio</name>
        <message>
            <source>The cardio shirt %1 is not connected. Switch it on and check its address in the settings.</source>
            <translation>Das Kardio-Shirt %1 ist nicht verbunden. Schalten Sie es ein und prüfen Sie seine Adresse in den Einstellungen.</translation>
        </message>
        <message>
            <source>The cardio shirt&apos;s measurement could not be stored. Check the free space of the session folder.</source>
            <translation>Die Messung des Kardio-Shirts konnte nicht gespeichert werden. Prüfen Sie den freien Speicherplatz des Sitzungsordners.</translation>
        </message>
    </context>
    <context>
        <name>SetupControllerDeca</name>
        <message>
            <source>A place is still being set up.</source>
            <translation>Ein Platz wird noch eingerichtet.</translation>
        </message>
        <message>
            <source>The place to set up is not known.</source>
            <translation>Der einzurichtende Platz ist nicht bekannt.</translation>
        </message>
        <message>
            <source>The place %1 has no anchors: assign them on the field first.</source>
            <translation>Der Platz %1 hat keine Anker: Ordnen Sie sie zuerst auf dem Spielfeld zu.</translation>
        </message>
        <message>
            <source>Anchor %1 (%2) is not connected.</source>
            <translation>Anker %1 (%2) ist nicht verbunden.</translation>
        </message>
        <message>
            <source>There is no measurement to set up.</source>
            <translation>Es gibt keine Messung zum Einrichten.</translation>
        </message>
        <message>
            <source>No player of the measurement wears a shin sensor: add players with sensors to the measurement.</source>
            <translation>Kein Spieler der Messung trägt einen Schienbeinsensor: Fügen Sie der Messung Spieler mit Sensoren hinzu.</translation>
        </message>
        <message>
            <source>The shin sensor %1 is not connected.</source>
            <translation>Der Schienbeinsensor %1 ist nicht verbunden.</translation>
        </message>
        <message>
            <source>The device %1 is both an anchor of the place and a player&apos;s shin sensor.</source>
            <translation>Das Gerät %1 ist zugleich Anker des Platzes und Schienbeinsensor eines Spielers.</translation>
        </message>
        <message>
            <source>The set-up of the measurement %1 could not be sent to every device.</source>
            <translation>Die Einrichtung der Messung %1 konnte nicht an jedes Gerät gesendet werden.</translation>
        </message>
        <message>
            <source>The measurement %1 could not be stored. Check the free space and the rights of the session folder.</source>
            <translation>Die Messung %1 konnte nicht gespeichert werden. Prüfen Sie den freien Speicherplatz und die Rechte des Sitzungsordners.</translation>
        </message>
        <message>
            <source>The start time of the measurement %1 could not be stored.</source>
            <translation>Die Startzeit der Messung %1 konnte nicht gespeichert werden.</translation>
        </message>
        <message>
            <source>Not every device of the measurement %1 could be started. Check that all are connected.</source>
            <translation>Nicht jedes Gerät der Messung %1 konnte gestartet werden. Prüfen Sie, ob alle verbunden sind.</translation>
        </message>
        <message>
            <source>The stop time of the measurement %1 could not be stored.</source>
            <translation>Die Stoppzeit der Messung %1 konnte nicht gespeichert werden.</translation>
        </message>
        <message>
            <source>These devices are not connected and go on recording: %1. Connect them and stop again.</source>
            <translation>Diese Geräte sind nicht verbunden und zeichnen weiter auf: %1. Schließen Sie sie an und stoppen Sie erneut.</translation>
        </message>
    </context>
    <context>
        <name>SetupControllerNemba</name>
        <message>
            <source>Choose a sampling frequency above 0 Hz.</source>
            <translation>Wählen Sie eine Abtastfrequenz über 0 Hz.</translation>
        </message>
        <message>
            <source>Data-logger recordings are not available in this build.</source>
            <translation>Datenlogger-Aufzeichnungen sind in dieser Version nicht verfügbar.</translation>
        </message>
    </context>
    <context>
        <name>ShinSensorSelectionDialog</name>
        <message>
            <source>Device selection</source>
            <translation>Geräteauswahl</translation>
        </message>
        <message>
            <source> unassigned Devices</source>
            <translation> nicht zugeordnete Geräte</translation>
        </message>
        <message>
            <source>Identify all</source>
            <translation>Alle identifizieren</translation>
        </message>
        <message>
            <source>No unassigned devices</source>
            <translation>Keine nicht zugeordneten Geräte</translation>
        </message>
        <message>
            <source>There are no available devices for assigning to a kit. Either release a device from an existing kit or connect more devices.</source>
            <translation>Es sind keine Geräte verfügbar, die einem Kit zugeordnet werden können. Geben Sie entweder ein Gerät aus einem bestehenden Kit frei oder schließen Sie weitere Geräte an.</translation>
        </message>
    </context>
    <context>
        <name>ShowCurrentState</name>
        <message>
            <source>No position source on this computer.</source>
            <translation>Keine Positionsquelle auf diesem Computer.</translation>
        </message>
    </context>
    <context>
        <name>SoftwareUpdater</name>
        <message>
            <source>Software Updater</source>
            <translation>Software-Aktualisierung</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Idle</source>
            <translation>Bereit</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>Suche nach Updates...</translation>
        </message>
        <message>
            <source>Ready to download</source>
            <translation>Bereit zum Herunterladen</translation>
        </message>
        <message>
            <source>Downloading update...</source>
            <translation>Update wird heruntergeladen...</translation>
        </message>
        <message>
            <source>Extracting update...</source>
            <translation>Update wird entpackt...</translation>
        </message>
        <message>
            <source>Ready to install</source>
            <translation>Bereit zur Installation</translation>
        </message>
        <message>
            <source>Starting updater...</source>
            <translation>Update-Programm wird gestartet...</translation>
        </message>
        <message>
            <source>Waiting for updater...</source>
            <translation>Warten auf das Update-Programm...</translation>
        </message>
        <message>
            <source>Updating and restarting...</source>
            <translation>Aktualisieren und Neustart...</translation>
        </message>
        <message>
            <source>No update found</source>
            <translation>Kein Update gefunden</translation>
        </message>
        <message>
            <source>Unsupported device type</source>
            <translation>Nicht unterstützter Gerätetyp</translation>
        </message>
        <message>
            <source>Up-to-date</source>
            <translation>Aktuell</translation>
        </message>
        <message>
            <source>Update available</source>
            <translation>Update verfügbar</translation>
        </message>
        <message>
            <source>Successfully updated.</source>
            <translation>Erfolgreich aktualisiert.</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Starting up. Please wait...</source>
            <translation>Startet. Bitte warten...</translation>
        </message>
        <message>
            <source>Updating. Please wait...</source>
            <translation>Aktualisiert. Bitte warten...</translation>
        </message>
        <message>
            <source>Entering update mode...</source>
            <translation>Update-Modus wird gestartet...</translation>
        </message>
        <message>
            <source>Version is up-to-date</source>
            <translation>Version ist aktuell</translation>
        </message>
        <message>
            <source>Update:</source>
            <translation>Update:</translation>
        </message>
        <message>
            <source>Status:</source>
            <translation>Status:</translation>
        </message>
        <message>
            <source>Download</source>
            <translation>Herunterladen</translation>
        </message>
        <message>
            <source>Start Update</source>
            <translation>Update starten</translation>
        </message>
        <message>
            <source>Please Wait...</source>
            <translation>Bitte warten...</translation>
        </message>
        <message>
            <source>Korvan Sensor Firmware</source>
            <translation>Korvan Sensor-Firmware</translation>
        </message>
        <message>
            <source>Updatable Sensors: </source>
            <translation>Aktualisierbare Sensoren: </translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Aktualisieren</translation>
        </message>
        <message>
            <source>Manual update</source>
            <translation>Manuelles Update</translation>
        </message>
    </context>
    <context>
        <name>SoldierDetailsForm</name>
        <message>
            <source>Soldier Details</source>
            <translation>Soldatendetails</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Age</source>
            <translation>Alter</translation>
        </message>
        <message>
            <source>years</source>
            <translation>Jahre</translation>
        </message>
        <message>
            <source>Weight</source>
            <translation>Gewicht</translation>
        </message>
        <message>
            <source>kg</source>
            <translation>kg</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>cm</source>
            <translation>cm</translation>
        </message>
        <message>
            <source>Minumum Heart Rate</source>
            <translation>Minimale Herzfrequenz</translation>
        </message>
        <message>
            <source>bpm</source>
            <translation>bpm</translation>
        </message>
        <message>
            <source>Maximum Heart Rate</source>
            <translation>Maximale Herzfrequenz</translation>
        </message>
        <message>
            <source>default value</source>
            <translation>Standardwert</translation>
        </message>
        <message>
            <source>system value</source>
            <translation>Systemwert</translation>
        </message>
        <message>
            <source>user value</source>
            <translation>Benutzerwert</translation>
        </message>
        <message>
            <source>unknown source</source>
            <translation>unbekannte Quelle</translation>
        </message>
        <message>
            <source>Person values are not available in this build.</source>
            <translation>Personenwerte sind in dieser Version nicht verfügbar.</translation>
        </message>
        <message>
            <source>Gender</source>
            <translation>Geschlecht</translation>
        </message>
        <message>
            <source>Male</source>
            <translation>Männlich</translation>
        </message>
        <message>
            <source>Female</source>
            <translation>Weiblich</translation>
        </message>
    </context>
    <context>
        <name>Storable</name>
        <message>
            <source>%1 &quot;%2&quot; could not be saved to %3. Check the free space and the rights of the session folder.</source>
            <translation>%1 „%2“ konnte nicht in %3 gespeichert werden. Prüfen Sie den freien Speicherplatz und die Rechte des Sitzungsordners.</translation>
        </message>
    </context>
    <context>
        <name>StoredSize</name>
        <message>
            <source>its answer is larger than %1 KB</source>
            <translation>ihre Antwort ist größer als %1 KB</translation>
        </message>
        <message>
            <source>the share does not hold it after the upload</source>
            <translation>die Freigabe hat es nach dem Hochladen nicht</translation>
        </message>
        <message>
            <source>the share did not say how much of it it holds (%1)</source>
            <translation>die Freigabe hat nicht gesagt, wie viel davon sie hat (%1)</translation>
        </message>
        <message>
            <source>its answer cannot be read: %1</source>
            <translation>ihre Antwort ist nicht lesbar: %1</translation>
        </message>
        <message>
            <source>no size in its answer</source>
            <translation>keine Größe in ihrer Antwort</translation>
        </message>
    </context>
    <context>
        <name>StreamedPut</name>
        <message>
            <source>Error transferring %1 - server replied: %2</source>
            <translation>Fehler beim Übertragen von %1 - der Server antwortete: %2</translation>
        </message>
        <message>
            <source>The share answered %1 before the upload was complete</source>
            <translation>Die Freigabe hat mit %1 geantwortet, bevor der Upload vollständig war</translation>
        </message>
    </context>
    <context>
        <name>TempaKitModel</name>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>Ziel</translation>
        </message>
        <message>
            <source>Split </source>
            <translation>Zwischenzeit </translation>
        </message>
    </context>
    <context>
        <name>TemperatureLineSeries</name>
        <message>
            <source>Temperature Line series for device </source>
            <translation>Temperatur (Liniendiagramm) für Gerät </translation>
        </message>
        <message>
            <source>Temperature [°C]</source>
            <translation>Temperatur [°C]</translation>
        </message>
        <message>
            <source>Temp.</source>
            <translation>Temperatur</translation>
        </message>
    </context>
    <context>
        <name>Tests</name>
        <message>
            <source>Test</source>
            <translation>Test</translation>
        </message>
        <message>
            <source>Test Many Small</source>
            <translation>Test viele kleine</translation>
        </message>
        <message>
            <source>Show Feature Tool</source>
            <translation>Feature-Werkzeug anzeigen</translation>
        </message>
        <message>
            <source>Functions</source>
            <translation>Funktionen</translation>
        </message>
        <message>
            <source>Set Feature</source>
            <translation>Feature setzen</translation>
        </message>
        <message>
            <source>Set</source>
            <translation>Setzen</translation>
        </message>
        <message>
            <source>Store Settings</source>
            <translation>Einstellungen speichern</translation>
        </message>
        <message>
            <source>Delete Measurement Data</source>
            <translation>Messdaten löschen</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Reboot all devices</source>
            <translation>Alle Geräte neu starten</translation>
        </message>
        <message>
            <source>Reboot</source>
            <translation>Neustart</translation>
        </message>
        <message>
            <source>Poweroff all devices</source>
            <translation>Alle Geräte ausschalten</translation>
        </message>
        <message>
            <source>Poweroff</source>
            <translation>Ausschalten</translation>
        </message>
        <message>
            <source>Combined Tests</source>
            <translation>Kombinierte Tests</translation>
        </message>
        <message>
            <source>The device test runner is not available in this build.</source>
            <translation>Der Geräte-Testlauf ist in dieser Version nicht verfügbar.</translation>
        </message>
        <message>
            <source>Run Test Sequence</source>
            <translation>Testsequenz ausführen</translation>
        </message>
        <message>
            <source>HR Test</source>
            <translation>HF-Test</translation>
        </message>
        <message>
            <source>HR Address</source>
            <translation>HF-Adresse</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stopp</translation>
        </message>
        <message>
            <source>Individual Test</source>
            <translation>Einzeltest</translation>
        </message>
        <message>
            <source>Many Processings </source>
            <translation>Viele Verarbeitungen </translation>
        </message>
        <message>
            <source>Many small messages</source>
            <translation>Viele kleine Nachrichten</translation>
        </message>
        <message>
            <source>Many flash pages</source>
            <translation>Viele Flash-Seiten</translation>
        </message>
        <message>
            <source>Record and Upload</source>
            <translation>Aufzeichnen und Hochladen</translation>
        </message>
        <message>
            <source>Invalid address range</source>
            <translation>Ungültiger Adressbereich</translation>
        </message>
        <message>
            <source>Data loading</source>
            <translation>Daten laden</translation>
        </message>
        <message>
            <source>Running %1 (%2 of %3)</source>
            <translation>%1 läuft (%2 von %3)</translation>
        </message>
        <message>
            <source>All %1 tests passed</source>
            <translation>Alle %1 Tests bestanden</translation>
        </message>
        <message>
            <source>Failed: %1</source>
            <translation>Fehlgeschlagen: %1</translation>
        </message>
        <message>
            <source>Choose a feature</source>
            <translation>Funktion wählen</translation>
        </message>
        <message>
            <source>Choose a value</source>
            <translation>Wert wählen</translation>
        </message>
        <message>
            <source>VELOR BigData</source>
            <translation>VELOR große Datenmenge</translation>
        </message>
    </context>
    <context>
        <name>TrackLeases</name>
        <message>
            <source>A reader of device %1&apos;s data did not stop within %2 s of the data&apos;s release; the data is freed once it stops.</source>
            <translation>Ein Leser der Daten von Gerät %1 hat nicht innerhalb von %2 s nach der Freigabe der Daten angehalten; die Daten werden freigegeben, sobald er anhält.</translation>
        </message>
    </context>
    <context>
        <name>TrackNames</name>
        <message>
            <source>Acc. X</source>
            <translation>Beschl. X</translation>
        </message>
        <message>
            <source>Acc. Y</source>
            <translation>Beschl. Y</translation>
        </message>
        <message>
            <source>Acc. Z</source>
            <translation>Beschl. Z</translation>
        </message>
        <message>
            <source>Gyr. X</source>
            <translation>Drehr. X</translation>
        </message>
        <message>
            <source>Gyr. Y</source>
            <translation>Drehr. Y</translation>
        </message>
        <message>
            <source>Gyr. Z</source>
            <translation>Drehr. Z</translation>
        </message>
        <message>
            <source>Mag. X</source>
            <translation>Magn. X</translation>
        </message>
        <message>
            <source>Mag. Y</source>
            <translation>Magn. Y</translation>
        </message>
        <message>
            <source>Mag. Z</source>
            <translation>Magn. Z</translation>
        </message>
        <message>
            <source>Quat 6 Axis DMP</source>
            <translation>Quat. 6 Achsen DMP</translation>
        </message>
        <message>
            <source>Quat 9 Axis MPL</source>
            <translation>Quat. 9 Achsen MPL</translation>
        </message>
        <message>
            <source>Pressure</source>
            <translation>Luftdruck</translation>
        </message>
        <message>
            <source>Temperature</source>
            <translation>Temperatur</translation>
        </message>
        <message>
            <source>Altitude</source>
            <translation>Höhe</translation>
        </message>
    </context>
    <context>
        <name>TransferWatchdog</name>
        <message>
            <source>no byte moved for %1 s</source>
            <translation>seit %1 s wurde kein Byte übertragen</translation>
        </message>
        <message>
            <source>slower than %1 KB/s on average</source>
            <translation>im Mittel langsamer als %1 KB/s</translation>
        </message>
    </context>
    <context>
        <name>UploadController</name>
        <message>
            <source>No data to upload. Measurement not found or all devices offline.</source>
            <translation>Keine Daten zum Hochladen. Messung nicht gefunden oder alle Geräte getrennt.</translation>
        </message>
        <message>
            <source>offline</source>
            <translation>getrennt</translation>
        </message>
        <message>
            <source>the device&apos;s table of recordings could not be read</source>
            <translation>die Aufzeichnungstabelle des Geräts konnte nicht gelesen werden</translation>
        </message>
        <message>
            <source>the device was disconnected</source>
            <translation>die Verbindung zum Gerät wurde getrennt</translation>
        </message>
        <message>
            <source>the recording %1 is not on the device</source>
            <translation>die Aufzeichnung %1 ist nicht auf dem Gerät</translation>
        </message>
        <message>
            <source>the device&apos;s table of recordings is damaged (%1)</source>
            <translation>die Aufzeichnungstabelle des Geräts ist beschädigt (%1)</translation>
        </message>
        <message>
            <source>the measurement %1 could not be made on this computer</source>
            <translation>die Messung %1 konnte auf diesem Computer nicht angelegt werden</translation>
        </message>
        <message>
            <source>Upload Started</source>
            <translation>Upload gestartet</translation>
        </message>
        <message>
            <source>the device&apos;s firmware revision is unknown, so its records cannot be read</source>
            <translation>die Firmware-Version des Geräts ist unbekannt, daher können seine Datensätze nicht gelesen werden</translation>
        </message>
        <message>
            <source>the measurement was removed during the upload</source>
            <translation>die Messung wurde während des Uploads entfernt</translation>
        </message>
        <message>
            <source>Device %1 does not answer: asking again for page %2 (attempt %3 of %4)</source>
            <translation>Gerät %1 antwortet nicht: Seite %2 wird erneut angefordert (Versuch %3 von %4)</translation>
        </message>
        <message>
            <source>cancelled</source>
            <translation>abgebrochen</translation>
        </message>
        <message>
            <source>the header page could not be read</source>
            <translation>die Kopfseite konnte nicht gelesen werden</translation>
        </message>
        <message>
            <source>the device was disconnected during the upload</source>
            <translation>die Verbindung zum Gerät wurde während des Uploads getrennt</translation>
        </message>
        <message>
            <source>the device refused the request for its data pages (error %1, %2)</source>
            <translation>das Gerät hat die Anfrage nach seinen Datenseiten abgelehnt (Fehler %1, %2)</translation>
        </message>
        <message>
            <source>the device stopped delivering pages</source>
            <translation>das Gerät liefert keine Seiten mehr</translation>
        </message>
        <message>
            <source>Upload from device %1 failed: %2</source>
            <translation>Upload von Gerät %1 fehlgeschlagen: %2</translation>
        </message>
        <message>
            <source>Upload in Progress</source>
            <translation>Upload läuft</translation>
        </message>
        <message>
            <source>Upload cancelled</source>
            <translation>Upload abgebrochen</translation>
        </message>
        <message>
            <source>Data uploaded before the cancel replaced the earlier data of: %1. These kits have to be processed again.</source>
            <translation>Vor dem Abbruch hochgeladene Daten haben die früheren Daten ersetzt von: %1. Diese Kits müssen erneut verarbeitet werden.</translation>
        </message>
        <message>
            <source>all uploads done</source>
            <translation>alle Uploads abgeschlossen</translation>
        </message>
    </context>
    <context>
        <name>VelorExportDialog</name>
        <message>
            <source>Export Measurement</source>
            <translation>Messung exportieren</translation>
        </message>
        <message>
            <source>Please select at least one kit to export.</source>
            <translation>Bitte wählen Sie mindestens ein Kit zum Exportieren aus.</translation>
        </message>
        <message>
            <source>Exporting</source>
            <translation>Export läuft</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Exported range</source>
            <translation>Exportierter Zeitraum</translation>
        </message>
        <message>
            <source>Exported files</source>
            <translation>Exportierte Dateien</translation>
        </message>
        <message>
            <source>Raw Data (64Hz)</source>
            <translation>Rohdaten (64 Hz)</translation>
        </message>
        <message>
            <source>Processed Data (2s)</source>
            <translation>Verarbeitete Daten (2 s)</translation>
        </message>
        <message>
            <source>Processed Data (60s)</source>
            <translation>Verarbeitete Daten (60 s)</translation>
        </message>
        <message>
            <source>Daily Reports</source>
            <translation>Tagesberichte</translation>
        </message>
        <message>
            <source>Daily Report Combined</source>
            <translation>Tagesbericht kombiniert</translation>
        </message>
        <message>
            <source>Exported kits</source>
            <translation>Exportierte Kits</translation>
        </message>
    </context>
    <context>
        <name>VelorKit</name>
        <message>
            <source>Hip</source>
            <translation>Hüfte</translation>
        </message>
        <message>
            <source>Backpack</source>
            <translation>Rucksack</translation>
        </message>
    </context>
    <context>
        <name>VelorKitModel</name>
        <message>
            <source>Idle</source>
            <translation>Bereit</translation>
        </message>
        <message>
            <source>Initializing</source>
            <translation>Initialisierung</translation>
        </message>
        <message>
            <source>Running</source>
            <translation>Aktiv</translation>
        </message>
        <message>
            <source>Stopped</source>
            <translation>Gestoppt</translation>
        </message>
        <message>
            <source>Uploaded</source>
            <translation>Hochgeladen</translation>
        </message>
        <message>
            <source>Processed</source>
            <translation>Verarbeitet</translation>
        </message>
        <message>
            <source>Uploading</source>
            <translation>Upload läuft</translation>
        </message>
        <message>
            <source>Processing</source>
            <translation>Verarbeitung</translation>
        </message>
        <message>
            <source>Unknown Kit State</source>
            <translation>Unbekannter Kit-Status</translation>
        </message>
    </context>
    <context>
        <name>VelorProcessor</name>
        <message>
            <source>Processing aborted. Kits not processed to the end keep the results they had before.</source>
            <translation>Verarbeitung abgebrochen. Kits, die nicht bis zum Ende verarbeitet wurden, behalten ihre bisherigen Ergebnisse.</translation>
        </message>
    </context>
    <context>
        <name>VersionInfo</name>
        <message>
            <source>Product</source>
            <translation>Produkt</translation>
        </message>
        <message>
            <source>Version</source>
            <translation>Version</translation>
        </message>
        <message>
            <source>Revision</source>
            <translation>Revision</translation>
        </message>
        <message>
            <source>IP Address</source>
            <translation>IP-Adresse</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>Kontakt</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
    </context>
    <context>
        <name>VideoAssigner</name>
        <message>
            <source>Video Mappings</source>
            <translation>Video-Zuordnungen</translation>
        </message>
        <message>
            <source>File: </source>
            <translation>Datei: </translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>&amp;Neu</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Choose Video</source>
            <translation>Video wählen</translation>
        </message>
    </context>
    <context>
        <name>VideoPlotter</name>
        <message>
            <source>no video available / video error</source>
            <translation>kein Video verfügbar / Videofehler</translation>
        </message>
        <message>
            <source>Speed</source>
            <translation>Geschwindigkeit</translation>
        </message>
        <message>
            <source>Position</source>
            <translation>Position</translation>
        </message>
        <message>
            <source>Lock sync.</source>
            <translation>Sync sperren</translation>
        </message>
        <message>
            <source>Offset</source>
            <translation>Versatz</translation>
        </message>
        <message>
            <source>Move data</source>
            <translation>Daten verschieben</translation>
        </message>
        <message>
            <source>Move video</source>
            <translation>Video verschieben</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
    </context>
    <context>
        <name>main</name>
        <message>
            <source>The %1 screens are not available in this build.</source>
            <translation>Die %1-Ansichten sind in dieser Version nicht verfügbar.</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>Version %1</translation>
        </message>
        <message>
            <source>Session</source>
            <translation>Sitzung</translation>
        </message>
        <message>
            <source>Measurements</source>
            <translation>Messungen</translation>
        </message>
        <message>
            <source>Devices</source>
            <translation>Geräte</translation>
        </message>
        <message>
            <source>Tests</source>
            <translation>Tests</translation>
        </message>
        <message>
            <source>Current State</source>
            <translation>Aktueller Status</translation>
        </message>
        <message>
            <source>Measurement</source>
            <translation>Messung</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stopp</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Export</translation>
        </message>
        <message>
            <source>Runs</source>
            <translation>Läufe</translation>
        </message>
        <message>
            <source>Athletes</source>
            <translation>Athleten</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Storage path not writable: </source>
            <translation>Speicherpfad nicht beschreibbar: </translation>
        </message>
        <message>
            <source>Kits</source>
            <translation>Kits</translation>
        </message>
        <message>
            <source>Heart Rate Belts</source>
            <translation>Herzfrequenzgurte</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Error: </source>
            <translation>Fehler: </translation>
        </message>
        <message>
            <source>Synchronization</source>
            <translation>Synchronisation</translation>
        </message>
        <message>
            <source>Profile</source>
            <translation>Profil</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Version Info</source>
            <translation>Versionsinfo</translation>
        </message>
        <message>
            <source>Updates</source>
            <translation>Updates</translation>
        </message>
        <message>
            <source>Roles</source>
            <translation>Rollen</translation>
        </message>
        <message>
            <source>Players</source>
            <translation>Spieler</translation>
        </message>
        <message>
            <source>Locations</source>
            <translation>Orte</translation>
        </message>
        <message>
            <source>Event Log</source>
            <translation>Ereignisprotokoll</translation>
        </message>
    </context>
</TS>
