/*
 * Builds the terms address from the domain helper's base address and pushes the browser route with
 * it. openTerms() uses an address that is already known; otherwise it raises waiting_, awaits
 * init() and reads the address again, even after init() threw.
 */
#include "app/custom/pages/edition_about_model.h"

#include "app/custom/service/account_services.h"

#include <QPointer>
#include <QUrl>

namespace brisel {

QString EditionAboutPageModel::termsUrl(const QString& baseUrl) {
    const QUrl base(baseUrl);
    // A plain word parses as a valid relative QUrl, so the host is tested too.
    if (baseUrl.isEmpty() || !base.isValid() || base.host().isEmpty()) return {};
    QString text = baseUrl;
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text + QStringLiteral("/tos");
}

void EditionAboutPageModel::setWaiting(bool waiting) {
    if (waiting_ == waiting) return;
    waiting_ = waiting;
    emit waitingChanged();
}

void EditionAboutPageModel::openTerms() {
    if (!flows() || waiting_ || !pageOpen()) return;
    DomainUtil& domains = flows()->account().domainUtil();
    const QString now = termsUrl(domains.baseUrl());
    if (!now.isEmpty()) {
        push(account_routes::kBrowser, {{QStringLiteral("url"), now}});
        return;
    }
    setWaiting(true);
    // The coroutine outlives this call and the lambda object, so its inputs are parameters, kept
    // in the coroutine frame, and not captures.
    auto run = [](QPointer<EditionAboutPageModel> self, DomainUtil* domains) -> QCoro::Task<void> {
        try {
            auto finding = domains->init();
            co_await finding;
        } catch (const std::exception&) {
            // No address: said below.
        }
        // The page may be destroyed during the wait; no member is touched before this test.
        if (!self) co_return;
        self->setWaiting(false);
        const QString url = termsUrl(domains->baseUrl());
        if (url.isEmpty()) {
            self->showMessage(noAddressText());
        } else {
            self->push(account_routes::kBrowser, {{QStringLiteral("url"), url}});
        }
    };
    auto task = run(QPointer<EditionAboutPageModel>(this), &domains);
    (void)task;
}

}  // namespace brisel
