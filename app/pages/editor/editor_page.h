#pragma once

// The code editor page's own rules around its document: the caller's session
// (title, content that may arrive later, languages, import, the save and
// leave callbacks), whether Save is enabled, the page menu, the selection
// toolbar's entries and the find panel's height.
//
// A caller makes an EditorSession and pushes the "pages/editor" route with
// it as the `session` property; the page closes when the session asks
// (`close(result)`), and the route's result is that value.

#include "app/enum/enum.h"
#include "app/pages/editor/code_document.h"
#include "app/widgets/dialogs/field_check.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace brisel {

// A caller in QML declares one (the page then reports Save through
// `saveRequested`); a caller in C++ makes one from Options.
class EditorSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY optionsChanged)
    // The opening text; undefined while it is still being made.
    Q_PROPERTY(QVariant content READ contentValue WRITE setContentValue NOTIFY contentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    // The highlighting mode of the first language ("yaml", "javascript", "json").
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY optionsChanged)
    Q_PROPERTY(bool allowImport READ allowImport WRITE setAllowImport NOTIFY optionsChanged)
    Q_PROPERTY(bool titleEditable READ titleEditable WRITE setTitleEditable NOTIFY optionsChanged)
    // No save callback: the page only shows the text.
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY optionsChanged)
  public:
    using SaveCallback = std::function<void(QString title, QString text)>;
    using PopCallback = std::function<QCoro::Task<bool>(QString title, QString text)>;

    struct Options {
        QString title;
        std::optional<QString> content;
        std::vector<Language> languages{Language::yaml};
        bool allowImport = false;
        bool titleEditable = false;
        SaveCallback onSave;
        PopCallback onPop;
    };

    explicit EditorSession(QObject* parent = nullptr);
    explicit EditorSession(Options options, QObject* parent = nullptr);

    static constexpr int kTitleLimit = 20;
    static QString modeOf(Language language);

    QString title() const { return options_.title; }
    const std::optional<QString>& content() const { return options_.content; }
    QVariant contentValue() const { return options_.content ? QVariant(*options_.content) : QVariant(); }
    bool loading() const { return !options_.content.has_value(); }
    QString language() const;
    bool allowImport() const { return options_.allowImport && !readOnly(); }
    bool titleEditable() const { return options_.titleEditable; }
    bool readOnly() const { return !options_.onSave; }

    void setTitle(const QString& title);
    void setContentValue(const QVariant& content);
    void setLanguage(const QString& mode);
    void setAllowImport(bool on);
    void setTitleEditable(bool on);
    // Off: Save reports through saveRequested.
    void setReadOnly(bool on);

    // The content arrived (or changed).
    void setContent(QString content);
    // Asks the page to close with `result`.
    void close(const QVariant& result = QVariant());

    // Save pressed.
    Q_INVOKABLE void save(const QString& title, const QString& text);
    // Back pressed: whether the page may go. Without a leave callback: yes.
    QCoro::Task<bool> mayLeave(QString title, QString text);
    // The same for QML: a promise of the answer.
    Q_INVOKABLE QJSValue leave(const QString& title, const QString& text);

  signals:
    void contentChanged();
    void optionsChanged();
    void closeRequested(const QVariant& result);
    // Save of a session declared in QML.
    void saveRequested(const QString& title, const QString& text);

  private:
    Options options_;
};

// The check of an address field: "emptyTip", then "urlTip" (http or https
// with a host), each naming the field by `nameKey` (empty: no name).
class UrlFieldValidator : public FieldValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nameKey MEMBER nameKey_ NOTIFY changed)
  public:
    using FieldValidator::FieldValidator;
    QString check(const QString& text) const override;

  signals:
    void changed();

  private:
    QString nameKey_;
};

// One page's state over its session and document.
class EditorPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::EditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(brisel::CodeDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // The title field's text.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY saveEnabledChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY sessionChanged)
    // The page menu: [{key, enabled, children: [...]}].
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY menuChanged)
  public:
    explicit EditorPageState(QObject* parent = nullptr);

    EditorSession* session() const { return session_; }
    void setSession(EditorSession* session);
    CodeDocument* document() const { return document_; }
    void setDocument(CodeDocument* document);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool saveEnabled() const { return saveEnabled_; }
    bool readOnly() const { return !session_ || session_->readOnly(); }
    QVariantList menuEntries() const;

    // The selection toolbar for a selection [start, end) in a text of
    // `length` characters: keys of copy, paste, cut, selectAll in order.
    Q_INVOKABLE QStringList toolbarEntries(int start, int end, int length) const;
    static QStringList toolbarEntriesFor(bool readOnly, int start, int end, int length);
    // The find panel's height: 0 while find is off, 112 narrow, 60 wide.
    Q_INVOKABLE static int findPanelHeight(bool active, bool narrow);
    Q_INVOKABLE void save();
    // Back: the find mode first, then the session's question.
    Q_INVOKABLE QJSValue leave();

  signals:
    void sessionChanged();
    void documentChanged();
    void titleChanged();
    void saveEnabledChanged();
    void menuChanged();

  private:
    void takeContent();
    void updateSaveEnabled();

    QPointer<EditorSession> session_;
    QPointer<CodeDocument> document_;
    QString title_;
    // The text the page opened with (the content as it arrived).
    std::optional<QString> opening_;
    bool saveEnabled_ = false;
};

}  // namespace brisel
