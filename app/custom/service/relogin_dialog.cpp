/*
 * Connects the account session's re-login prompt to the dialog broker and the window's navigation.
 * show() opens the broker's request and reports its end through the closed callback, while
 * openLoginPage() goes through the navigation hook. The constructor registers the object with the
 * session and the destructor takes it out again.
 */
#include "app/custom/service/relogin_dialog.h"

namespace brisel {

QVariantMap loginPageProperties(bool showBackBar) { return {{QStringLiteral("showBackBar"), showBackBar}}; }

DialogRequest reLoginDialogRequest(const ReLoginDialogText& text) {
    DialogRequest request;
    request.kind = DialogKind::message;
    request.title = text.title;
    request.message = DialogRequest::plainToRich(text.text);
    request.buttons = {DialogButton{text.button, true}};
    request.dismissible = text.dismissible;
    return request;
}

BrokerReLoginDialogHost::BrokerReLoginDialogHost(DialogBroker& broker, AccountSession& session,
                                                 LoginNavigation navigation)
    : broker_(broker), session_(session), navigation_(std::move(navigation)) {
    session_.setDialogHost(this);
}

// The session must still be alive here, so that it can drop its pointer to this object.
BrokerReLoginDialogHost::~BrokerReLoginDialogHost() { session_.setDialogHost(nullptr); }

// An unset hook counts as not ready.
bool BrokerReLoginDialogHost::ready() const { return navigation_.hasPage && navigation_.hasPage(); }

void BrokerReLoginDialogHost::show(const ReLoginDialogText& text, std::function<void(bool)> closed) {
    const Future<DialogAnswer> answer = broker_.open(reLoginDialogRequest(text));
    // Runs once, whatever ends the request: the button, or the broker
    // answering none as it goes.
    answer.onCompleted([answer, closed = std::move(closed)] {
        // A failed future has no result to read; it and an empty answer both reach the session as
        // not confirmed.
        const DialogAnswer value = answer.isFailed() ? DialogAnswer() : answer.result();
        closed(value.value_or(false));
    });
}

void BrokerReLoginDialogHost::openLoginPage() {
    if (navigation_.openAlone) {
        navigation_.openAlone(QString::fromLatin1(kLoginRoute), loginPageProperties(false));
    }
}

}  // namespace brisel
