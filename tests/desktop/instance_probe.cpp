// Starts like the client does: takes the lock, hands its links to a running
// client when there is one, or serves the link socket and prints the address
// of the first install-config link it receives.
//   instance_probe <home> [link...]
// Prints "primary" once listening, "url <address>" for a received link.
// Exit: 0 forwarded or served, 2 start-up error (reason on stderr), 3 a
// running client did not take the links (why on stderr).

#include "app/common/common_services.h"
#include "app/desktop/link_manager.h"
#include "app/desktop/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const brisel::CommonServices services;
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: instance_probe <home> [link...]\n");
        return 2;
    }
    const QString home = arguments.first();
    const QStringList links = brisel::linksFromArguments(arguments.mid(1));

    static brisel::SingleInstanceLock lock;
    const brisel::LockResult result = lock.acquire(home + QStringLiteral("/Brisel.lock"));
    if (result.outcome == brisel::LockOutcome::failed) {
        std::fprintf(stderr, "%s\n", qPrintable(result.reason));
        return 2;
    }
    const brisel::InstanceSocketPath socket = brisel::instanceSocketPath(home);
    if (!socket.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(socket.error));
        return 2;
    }
    if (result.outcome == brisel::LockOutcome::heldByAnother) {
        const brisel::HandOverResult handed = brisel::handOverToRunningInstance(socket.path, links);
        if (!handed.delivered) {
            std::fprintf(stderr, "%s\n", qPrintable(handed.error));
        }
        return handed.delivered ? 0 : 3;
    }

    brisel::InstanceServer server;
    if (const QString error = server.listen(socket.path); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    brisel::LinkManager manager;
    QObject::connect(&server, &brisel::InstanceServer::linksReceived, &manager,
                     &brisel::LinkManager::deliverAll);
    manager.deliverAll(links);
    manager.initAppLinksListen([](const QString& url) {
        std::printf("url %s\n", qPrintable(url));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
