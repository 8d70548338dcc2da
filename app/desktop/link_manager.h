#pragma once

// Links that open the client through its URL schemes: those of its own
// command line and those that later starts hand over. Links that arrive
// before the listener starts are held and delivered once it does.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brisel {

// Whether the text holds a control character (C0, DEL or C1): a link or an
// address with one (a line break, an escape) is refused wherever it enters.
bool hasControlCharacters(const QString& text);

// The `url` value of an "install-config" link, decoded as query values are
// ("+" is a space, percent escapes resolved); nothing for any other link,
// and nothing when the link or the decoded value holds a control character.
std::optional<QString> installConfigUrl(const QString& link);
// The link as it may be logged: the value of `url` (it may carry an access
// token) is left out.
QString redactLink(const QString& link);

class LinkManager : public QObject {
    Q_OBJECT
  public:
    using InstallConfigCallback = std::function<void(const QString& url)>;

    explicit LinkManager(QObject* parent = nullptr);

    // Hands a link to the listener (or holds it until one listens). A link
    // with a control character is dropped.
    void deliver(const QString& link);
    void deliverAll(const QStringList& links);

    // Starts listening; a previous listener is replaced. Only an
    // "install-config" link whose `url` is an http or https address reaches
    // the callback; every link is logged without its `url` value.
    void initAppLinksListen(InstallConfigCallback callback);
    void destroy();
    bool isListening() const { return static_cast<bool>(callback_); }

  private:
    void handle(const QString& link);

    InstallConfigCallback callback_;
    QStringList pending_;
};

// The links among a start's command-line arguments (those of the three
// schemes, without control characters), in their order.
QStringList linksFromArguments(const QStringList& arguments);

}  // namespace brisel
