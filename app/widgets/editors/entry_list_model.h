#pragma once

// The entries of the list and map editors. Every row gets an id of its own
// when it is made, so repeated texts stay apart (display texts are never a
// row's identity). A list entry is its text; a map entry is a key and a
// value, and an edited pair is a new pair (a new id): pairs compare by
// identity, texts by content.
//
// The selection (row ids) lives in the keyed set cell of the page's own id
// (`itemsProvider(pageId)`), held while the model lives: the page's closing
// releases it.

#include "app/state/keyed_sets.h"
#include "app/widgets/dialogs/field_check.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace brisel {

struct EditorEntry {
    QString id;
    QString key;  // the text of a list entry
    QString value;
};

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isMap READ isMap WRITE setIsMap NOTIFY isMapChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The entries differ from those the editor opened with.
    Q_PROPERTY(bool modified READ modified NOTIFY modifiedChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY selectionChanged)
    // A key unique to this page, made when the model is.
    Q_PROPERTY(QString pageId READ pageId CONSTANT)
  public:
    enum Role { RowIdRole = Qt::UserRole + 1, KeyRole, ValueRole, SelectedRole, PositionRole };
    Q_ENUM(Role)

    explicit EntryListModel(QObject* parent = nullptr);
    ~EntryListModel() override;

    QString pageId() const { return pageId_; }

    bool isMap() const { return isMap_; }
    void setIsMap(bool on);
    int count() const { return static_cast<int>(rows_.size()); }
    bool modified() const;
    int selectedCount() const { return static_cast<int>(selection_.size()); }
    bool editing() const { return !selection_.isEmpty(); }
    const std::vector<EditorEntry>& entries() const { return rows_; }
    QSet<QString> selection() const { return selection_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The entries the editor opens with (also what reset returns to): list
    // texts, or [{key, value}] / [[key, value]] pairs in order.
    Q_INVOKABLE void open(const QVariantList& entries);
    // The result: the texts, or [{key, value}] in order.
    Q_INVOKABLE QVariantList result() const;
    Q_INVOKABLE QStringList texts() const;

    Q_INVOKABLE int indexOfId(const QString& id) const;
    Q_INVOKABLE void toggleSelected(const QString& id);
    // Everything, or nothing when everything was selected.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Removes the selected rows; the others keep their order.
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void reset();
    // Moves one row (beginMoveRows); false when an index is out of range.
    Q_INVOKABLE bool move(int from, int to);
    // Adds (id empty) or replaces the row of `id` with a dialog's result:
    // a text, or a {key, value} pair. Nothing for an empty result.
    Q_INVOKABLE void apply(const QString& id, const QVariant& result);
    // The unique check for a new entry (id empty) or for the row of `id`.
    // It belongs to the model and goes when the next one is asked for (one
    // dialog at a time).
    Q_INVOKABLE brisel::UniqueValidator* uniqueValidator(const QString& id);
    // Back: clears a selection and answers true (the page stays), else
    // answers false (the page closes with its result).
    Q_INVOKABLE bool back();

  signals:
    void isMapChanged();
    void countChanged();
    void modifiedChanged();
    void selectionChanged();

  private:
    EditorEntry make(QString key, QString value);
    // Writes the selection cell; the model follows the cell.
    void setSelection(const QSet<QString>& selection);
    void followSelection();
    void positionsChanged();
    void changed(bool countChanged);

    std::vector<EditorEntry> rows_;
    std::vector<EditorEntry> origin_;
    QString pageId_;
    std::shared_ptr<KeyedSetCell> selectionCell_;
    QSet<QString> selection_;  // what the cell holds, as row ids
    QPointer<UniqueValidator> validator_;
    bool isMap_ = false;
    bool lastModified_ = false;
    quint64 nextId_ = 1;
};

}  // namespace brisel
