#pragma once

// The scripts view's logic: the stored scripts with one selected at most,
// a new or the selected script opened in the code editor (JavaScript, import
// allowed, title editable), saving with the label's checks before anything
// is written, the leave question, and deleting a script with its file.

#include "app/models/script.h"
#include "app/pages/editor/editor_page.h"
#include "app/widgets/navigator.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

class Scripts;

class ScriptsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{id (text), label, selected}] in the stored order.
    Q_PROPERTY(QVariantList scripts READ scripts NOTIFY scriptsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY selectionChanged)
  public:
    // What the view reaches outside; tests replace them.
    struct Hooks {
        // Pushes the code editor page with this session; its result.
        std::function<Future<RouteResult>(EditorSession*)> pushEditor;
        // The name dialog: the entered name, none when cancelled. `own` is
        // the label the script had when the editor opened (none: new).
        std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> own)> askName;
    };

    static QString scriptTemplate();
    static constexpr int kNameLimit = 64;

    explicit ScriptsView(QObject* parent = nullptr);
    ~ScriptsView() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    QVariantList scripts() const;
    bool hasSelection() const { return selected_.has_value(); }
    QString selectedIdText() const { return selected_ ? QString::number(*selected_) : QString(); }
    std::optional<std::int64_t> selected() const { return selected_; }

    // Selects the script, or clears the selection when it is the selected one.
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void clearSelection();
    // Add (nothing selected) or Edit (the selected script).
    Q_INVOKABLE void openEditor() { futureOf(toEditor(selected_)); }
    // Deletes the selected script, record and file, once the user confirms.
    Q_INVOKABLE void deleteSelected();

    QCoro::Task<void> toEditor(std::optional<std::int64_t> id);
    // Whether the editor may close.
    QCoro::Task<bool> editorPop(QString title, QString text, QString opening, std::optional<Script> script);
    // True when the script was stored (the editor is then closed).
    QCoro::Task<bool> editorSave(QString title, QString text, std::optional<Script> script);

  signals:
    void scriptsChanged();
    void selectionChanged();

  private:
    std::shared_ptr<Scripts> cell() const;
    QCoro::Task<std::optional<QString>> askName(std::optional<QString> own);
    Future<RouteResult> pushEditor(EditorSession* session);

    Hooks hooks_;
    std::shared_ptr<Scripts> scripts_;
    std::optional<std::int64_t> selected_;
    QPointer<EditorSession> session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
