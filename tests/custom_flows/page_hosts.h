#pragma once

// What an account page's view model works with in a window, without the
// window: a navigator, a message bar and a dialog host, and the model made
// over them for a route.

#include "app/custom/providers/account_flows.h"
#include "app/widgets/hosts.h"
#include "app/widgets/navigator.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brisel::test {

struct AccountPageHosts {
    Navigator navigator;
    MessageBarHost messages;
    DialogHost dialogs;
    // Messages read so far, in order of arrival.
    QStringList shown;

    // Opens `route` and hands a new model its hosts, the route and `flows`.
    template <class Model>
    std::unique_ptr<Model> openPage(const char* route, AccountFlows* flows) {
        navigator.pushRoute(QString::fromLatin1(route));
        auto model = std::make_unique<Model>();
        model->setNavigator(&navigator);
        model->setMessages(&messages);
        model->setDialogs(&dialogs);
        model->setRoute(navigator.current());
        model->setFlows(flows);
        return model;
    }

    // Every message shown so far and those waiting (the bar shows one at a
    // time).
    QStringList allMessages() {
        while (messages.showing()) {
            shown << messages.current();
            messages.next();
        }
        return shown;
    }
};

}  // namespace brisel::test
