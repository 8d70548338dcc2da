#pragma once

// The icon page of the group editor: the icon address being typed, the
// icon records whose address contains it (most recently used first) and a
// preview of the image behind it from the icon cache. Each change of the
// text waits 600 ms of quiet, then the records are asked again (the shown
// ones cleared at once, answers applied in the order they arrive) and the
// preview is looked up afresh. Only an http or https address is previewed
// or fetched; anything else shows no preview and starts no request.

#include "app/database/proxy_groups_dao.h"
#include "app/models/record.h"
#include "app/state/list_model.h"
#include "app/widgets/target_icon.h"

#include <QFuture>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

namespace brisel::overwrite {

struct IconRecordRow {
    std::string url;
    int position = 3;

    BRISEL_RECORD(IconRecordRow, (url), (position))
};

inline constexpr int kIconLookupMs = 600;

class IconEditModel : public RecordListModel<IconRecordRow, std::string> {
    Q_OBJECT
    QML_ELEMENT
    // The field's text: set once by the page, then by `edit`.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QUrl previewSource READ previewSource NOTIFY previewChanged)
    Q_PROPERTY(bool previewSvg READ previewSvg NOTIFY previewChanged)
    Q_PROPERTY(bool previewShown READ previewShown NOTIFY previewChanged)

  public:
    using Query = std::function<QFuture<std::vector<db::IconRecord>>(std::string text)>;

    explicit IconEditModel(QObject* parent = nullptr);
    ~IconEditModel() override;

    // Default: the installed database's icon records.
    void setQuery(Query query) { query_ = std::move(query); }

    QString text() const { return text_; }
    // The first text: looked up at once.
    void setText(const QString& text);
    QUrl previewSource() const { return shownSource_; }
    bool previewSvg() const { return shownSvg_; }
    bool previewShown() const { return shown_; }

    // A keystroke: looked up after the quiet time.
    Q_INVOKABLE void edit(const QString& text);
    // The lookup now, for the text as it is.
    Q_INVOKABLE void lookup();

  signals:
    void textChanged();
    void previewChanged();

  private:
    void updateRecords();
    void updatePreview();

    QString text_;
    bool started_ = false;
    Query query_;
    QTimer timer_;
    TargetIcon icon_;
    QUrl shownSource_;
    bool shownSvg_ = false;
    bool shown_ = false;
    int generation_ = 0;
};

}  // namespace brisel::overwrite
