// The demo server: serves the API and its WebSockets on 127.0.0.1 with seeded data and
// prints the one-time codes it would send.
#include "demo_api.h"
#include "support/stand_in_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the Tessaro API on 127.0.0.1 with demo data."));
    parser.addHelpOption();
    // The default is text, so it passes through the same parsing and range check as a typed value.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("8765"));
    parser.addOption(portOption);
    const QCommandLineOption dossierOption(QStringLiteral("dossier-dir"),
                                           QStringLiteral("Writes each demo user's signed dossier into this folder."),
                                           QStringLiteral("folder"));
    parser.addOption(dossierOption);
    const QCommandLineOption transactionsOption(
        QStringLiteral("transactions"),
        QStringLiteral("Adds this many sales on credit of the seller to its customers (the same ones on every start)."),
        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(transactionsOption);
    const QCommandLineOption buyerTransactionsOption(
        QStringLiteral("buyer-transactions"),
        QStringLiteral("Adds this many sales on credit of the seller to the buyer (the same ones on every start)."),
        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(buyerTransactionsOption);
    // Ends the process itself for --help and for unknown options, so the code below sees only
    // well-formed arguments.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the cast to quint16 further down: 65536 would wrap to 0 and ask
    // for any free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "demo_server: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    // Each conversion overwrites ok, so it must be checked before the next one. Text such as "2.5"
    // fails, while 0 passes and is the default.
    const int extraTransactions = parser.value(transactionsOption).toInt(&ok);
    if (!ok || extraTransactions < 0) {
        std::fprintf(stderr, "demo_server: invalid transaction count %s\n",
                     qPrintable(parser.value(transactionsOption)));
        return 2;
    }

    const int buyerTransactions = parser.value(buyerTransactionsOption).toInt(&ok);
    if (!ok || buyerTransactions < 0) {
        std::fprintf(stderr, "demo_server: invalid transaction count %s\n",
                     qPrintable(parser.value(buyerTransactionsOption)));
        return 2;
    }

    // Declared before the API because the callbacks below keep a reference to it.
    QTextStream out(stdout);
    StandInServer server;
    DemoApi api;
    // Seeding, callbacks and routes all come before listening, so the first request already finds
    // them in place.
    api.seedLargeLedger(extraTransactions);
    api.seedLargeBuyerLedger(buyerTransactions);
    api.onCodeSent = [&out](const QString &phone, const QString &code) {
        // Qt::endl also flushes, so the code shows at once even when the output goes to a pipe.
        out << "one-time code for " << phone << ": " << code << Qt::endl;
    };
    api.onCrashReport = [&out](qsizetype bytes) { out << "crash report received (" << bytes << " bytes)" << Qt::endl; };
    api.install(server);
    // A port that cannot be opened exits with 1, apart from the 2 used for bad arguments.
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "demo_server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Printed only after listening succeeded; with port 0 the number is not known earlier.
    out << "Tessaro demo server on " << server.baseUrl().toString() << Qt::endl;
    for (const DemoUser &u : api.users())
        out << "  " << u.role << ": " << u.phone << " (" << u.displayName << ")" << Qt::endl;
    if (extraTransactions > 0) out << "  the seller's ledger holds " << extraTransactions << " more sales" << Qt::endl;
    if (buyerTransactions > 0)
        out << "  the buyer's ledger holds " << buyerTransactions << " more purchases" << Qt::endl;
    // The option has no default, so dossiers are written only when a folder is named, and before
    // the event loop starts.
    if (parser.isSet(dossierOption)) {
        for (const QString &path : api.writeDossiers(parser.value(dossierOption)))
            out << "dossier written: " << path << Qt::endl;
    }
    // Stays here until the application quits. The server, the API and the output stream are locals
    // of main, so they live exactly as long as this loop needs them.
    return QCoreApplication::exec();
}
