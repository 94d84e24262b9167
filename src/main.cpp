#include "edition.h"
#include "editions.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "logginghelper.h"
#include "settingsdefaults.h"
#include "startupcommandline.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QIcon>
#include <QLocale>
#include <QMap>
#include <QTranslator>
#include <QVector>

namespace {

const QString kOrganisation = QStringLiteral("Korvan");
const QString kSettingsApplication = QStringLiteral("Korvan");
const QString kWindowIcon = QStringLiteral(":/qml/Korvan.ico");

// Types that travel through queued connections and variants. The measurement,
// kit, track and plot request types register themselves with their classes.
void registerMetaTypes()
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(korvan_shell);

    // The order below matters: later steps read what earlier ones wrote.
    qDebug() << "Korvan Application started.";
    KorvanHelper *helper = KorvanHelper::instance();
    helper->setSettingsNames(kOrganisation, kSettingsApplication);
    Helper::instance()->setSettingsNames(kOrganisation, kSettingsApplication);
    QCoreApplication::setOrganizationName(kOrganisation);
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvan.example"));

    // The input method has to be chosen before the application object exists.
    if (helper->getSetting(QStringLiteral("Gui/GuiVirtualKeyboard")).toBool())
        qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    // --help and --version print without a display; a start without one says
    // what to do instead of letting the platform plugin abort the process.
    handlePrintOnlyOptions(argc, argv, buildEditionCodeName());
    if (!displayAvailable(argc, argv))
        return NoDisplayExitStatus;
    QApplication *app = nullptr;
    {
        const PlatformFailureGuard guard;
        app = new QApplication(argc, argv);
    }

    registerMetaTypes();

    // The editions plug in first: they bring their settings' defaults and forced values.
    registerEditions();
    // Forced values and defaults in one pass; the edition is decoded once,
    // from what was just written, and every layer asks it from here on.
    writeStartupSettings(buildEditionCodeName());
    Edition::loadFromSettings();

    LoggingHelper::instance()->openLogFiles();
    qInstallMessageHandler(LoggingHelper::messageHandler);

    QCoreApplication::setApplicationName(helper->nameHostSoftware());
    QCoreApplication::setApplicationVersion(helper->buildDateHostSoftware());

    qDebug().nospace() << "Set App icon:" << kWindowIcon;
    qDebug() << "Icon bytes readable: " << QFile(kWindowIcon).size();
    QApplication::setWindowIcon(QIcon(kWindowIcon));

    helper->applyLoggingFilter();
    qSetMessagePattern(QStringLiteral("%{category} %{message}"));

    auto *parser = new QCommandLineParser;
    const CommandLineOptions options;
    options.addTo(*parser);
    parser->process(*app);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // "en" is the built-in text; any other language installs its catalogue
    // (a missing one leaves the English texts).
    auto *translator = new QTranslator;
    const QString language = helper->getSetting(QStringLiteral("Gui/GuiLanguage")).toString();
    if (language != QLatin1String("en")) {
        (void)translator->load(KorvanHelper::translationFilePath(language));
        QCoreApplication::installTranslator(translator);
    }

    auto *root = new Korvan;

    const QString testList = parser->value(options.test);
    const bool exitAfterTest = parser->isSet(options.exitAfterTest);
    qDebug() << " tests to execute: " << testList << " exit after tests: " << exitAfterTest;
    root->scheduleTests(testList, exitAfterTest);

    const int status = QApplication::exec();

    delete root;
    delete translator;
    delete parser;
    // Settings are written by a thread of their own; what the shutdown stored is in the file
    // before the program ends.
    Helper::flushSettings();
    delete app;
    return status;
}
