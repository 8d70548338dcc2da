/*
 * Loads the web directory in two steps and converts the result for QML. The cell's loader reads
 * and parses the document first, and a failure there ends the load as an error value. Then it
 * waits for the backend's promotions and merges them in. naviStateVariant() turns either outcome
 * into a map whose "kind" entry tells the reader which other keys exist.
 */
#include "app/custom/providers/navi.h"

#include "app/common/app_path.h"
#include "app/common/bounded_json.h"

#include <QDir>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <stdexcept>

namespace brisel {

QVariant naviStateVariant(const NaviState& state) {
    if (const auto* error = std::get_if<NaviError>(&state)) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("error")},
                           {QStringLiteral("message"), QString::fromStdString(error->message)}};
    }
    const WebNaviBean& bean = std::get<NaviLoaded>(state).webNavi;
    QVariantList categories;
    // A document without a class list gives an empty category list, not an error.
    const auto classes = bean.classList.value_or(std::vector<WebNaviClass>{});
    for (std::size_t i = 0; i < classes.size(); ++i) {
        QVariantList sites;
        // Sites are looked up by the category's index, so the loop must keep the order of the
        // class list.
        for (const WebNaviClassApp& site : web_navi::sitesOf(bean, i)) {
            sites.append(jsonToVariant(site.toJson()));
        }
        categories.append(
            QVariantMap{{QStringLiteral("name"), QString::fromStdString(classes[i].name.value_or(""))},
                        {QStringLiteral("sites"), sites}});
    }
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("loaded")},
                       {QStringLiteral("webNavi"), jsonToVariant(bean.toJson())},
                       {QStringLiteral("categories"), categories}};
}

std::function<QByteArray()> Navi::bundledWebNavi() {
    return [] {
        // The path is worked out when the reader runs, not when the cell is constructed.
        const QString path = QDir(appPath().assetsDirPath()).filePath(QStringLiteral("data/web_navi.json"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The loader catches this and turns it into NaviError, so the text can reach the user.
            throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        return file.readAll();
    };
}

Navi::Navi(std::function<ApiService&()> api, std::function<QByteArray()> readDocument, QObject* parent)
    : AsyncCell<NaviState>(
          QStringLiteral("naviProvider"),
          [api = std::move(api), readDocument = std::move(readDocument)]() -> QCoro::Task<NaviState> {
              WebNaviBean bean;
              try {
                  const QByteArray text = readDocument();
                  // The view points into `text`, which stays alive until the parse is done.
                  bean = WebNaviBean::fromJson(
                      parseBoundedJson<Json>(std::string_view(text.constData(), text.size())));
              } catch (const std::exception& error) {
                  // Returning here also skips the promotion request, as there is no document to
                  // merge into.
                  co_return NaviState(NaviError{failureText(error).toStdString()});
              }
              // Promotions are a bonus: any failure keeps the document.
              std::vector<WebNaviClassApp> promoted;
              try {
                  auto asking = api().getPromotion();
                  promoted = web_navi::promotedSites(co_await asking);
              } catch (const std::exception&) {
                  // An empty list sends the document on without promotions.
                  promoted.clear();
              }
              co_return NaviState(NaviLoaded{web_navi::withPromotions(std::move(bean), promoted)});
          },
          AsyncNotify::onStateChange, parent) {}

}  // namespace brisel
