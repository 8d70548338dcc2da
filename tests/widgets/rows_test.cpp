/*
 * Checks the rules behind the list rows, dialogs, editors, popup menus, reordering, dismissing and
 * tab bar, mostly by calling them directly without a scene. Pure functions are run over tables of
 * inputs and expected values. The stateful classes, such as DialogField, EntryListModel and
 * TabGestures, are taken through sequences of calls where each step builds on the state the last
 * one left. The FieldCheck tests need the English localizations bound, because they compare or
 * test the texts of errors.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "app/state/keyed_sets.h"
#include "app/widgets/dialogs/field_check.h"
#include "app/widgets/editors/entry_list_model.h"
#include "app/widgets/menus/popup_placement.h"
#include "app/widgets/reorder/reorder_rules.h"
#include "app/widgets/rows/item_rules.h"
#include "app/widgets/tabs/segmented_control.h"
#include "app/widgets/wrappers/wrapper_rules.h"
#include "tests/support/model_check.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace brisel {
namespace {

// A row alone in its group is both start and end. An index outside 0 to count - 1 has no position:
// with three rows that goes for -1 and for 3, and with none it goes for 0.
TEST(RowRules, PositionOfEachRowInItsGroup) {
    using P = ItemPositions;
    struct Row {
        int index, count;
        P::Value want;
    };
    const Row rows[] = {{0, 1, P::startAndEnd}, {0, 2, P::start},  {1, 2, P::end},
                        {0, 3, P::start},       {1, 3, P::middle}, {2, 3, P::end},
                        {-1, 3, P::none},       {3, 3, P::none},   {0, 0, P::none}};
    for (const Row& r : rows) EXPECT_EQ(itemPosition(r.index, r.count), r.want) << r.index << "/" << r.count;
}

// The divider depends first on the position: End and StartAndEnd have none, while None counts as a
// row with one. Being invalid or a proxy then takes it away even where the position alone would
// show it, as the last two table rows do for Start and Middle.
TEST(RowRules, DividerAndHeader) {
    RowRules rules;
    using P = ItemPositions;
    struct Row {
        int position;
        bool invalid, proxy, want;
    };
    const Row rows[] = {{P::None, false, false, true},         {P::Start, false, false, true},
                        {P::Middle, false, false, true},       {P::End, false, false, false},
                        {P::StartAndEnd, false, false, false}, {P::Start, true, false, false},
                        {P::Middle, false, true, false}};
    for (const Row& r : rows)
        EXPECT_EQ(rules.showsDivider(r.position, r.invalid, r.proxy), r.want) << r.position;
    // A header needs both a text and a number above 0: "DNS" with 0 and an empty text with 2 each
    // show none.
    EXPECT_FALSE(rules.showsHeader(QStringLiteral("DNS"), 0));
    EXPECT_FALSE(rules.showsHeader(QString(), 2));
    EXPECT_TRUE(rules.showsHeader(QStringLiteral("DNS"), 1));
    EXPECT_EQ(openRowMode(true), 0);
    EXPECT_EQ(openRowMode(false), 1);
}

// The field checks' texts in English.
class FieldCheck : public ::testing::Test {
  protected:
    FieldCheck() { AppLocalizations::load(Locale::fromString(QStringLiteral("en"))); }
    // Has to stay before bound_, which is built from it and must be destroyed first.
    l10n::MessageState messages_;
    const l10n::ScopedMessageState bound_{messages_};
};

// Reset takes the place of Cancel just when there is a reset value and it differs from the current
// one. The comparison is exact, so " a" against "a" offers Reset, while two empty texts are equal
// and give Cancel.
TEST_F(FieldCheck, InputDialogButtonsByResetValue) {
    struct Row {
        QString value;
        std::optional<QString> reset;
        InputFirstAction want;
    };
    const Row rows[] = {{QStringLiteral("a"), std::nullopt, InputFirstAction::Cancel},
                        {QStringLiteral("a"), QStringLiteral("a"), InputFirstAction::Cancel},
                        {QStringLiteral("a"), QStringLiteral("b"), InputFirstAction::Reset},
                        {QString(), QString(), InputFirstAction::Cancel},
                        {QStringLiteral(" a"), QStringLiteral("a"), InputFirstAction::Reset}};
    for (const Row& r : rows) EXPECT_EQ(inputFirstAction(r.value, r.reset), r.want) << r.value.toStdString();
    DialogRules rules;
    // An invalid QVariant plays the part that std::nullopt has above: there is no value to reset
    // to.
    EXPECT_FALSE(rules.showsReset(QStringLiteral("a"), QVariant()));
    EXPECT_TRUE(rules.showsReset(QStringLiteral("a"), QStringLiteral("b")));
}

TEST_F(FieldCheck, EmptyAndUniqueChecks) {
    EXPECT_EQ(emptyFieldError(QString(), QStringLiteral("value")), QStringLiteral("Value cannot be empty"));
    EXPECT_EQ(emptyFieldError(QString(), QStringLiteral("key")), QStringLiteral("Key cannot be empty"));
    EXPECT_TRUE(
        emptyFieldError(QStringLiteral("   "), QStringLiteral("key")).isEmpty());  // blanks are not empty
    // Without a name for the field there is no error, even though the text is empty.
    EXPECT_TRUE(emptyFieldError(QString(), QString()).isEmpty());

    // The third argument is the text the edited entry had before, which it may keep. So "a" is
    // refused when adding but allowed when editing "a", and changing "a" to "b" still collides
    // with the other entry.
    const QStringList taken{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(uniqueFieldError(taken, QStringLiteral("a"), std::nullopt, QStringLiteral("value")),
              QStringLiteral("Current Value already exists"));
    EXPECT_TRUE(
        uniqueFieldError(taken, QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("value")).isEmpty());
    EXPECT_FALSE(
        uniqueFieldError(taken, QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("key")).isEmpty());
    EXPECT_TRUE(uniqueFieldError(taken, QStringLiteral("c"), std::nullopt, QStringLiteral("key")).isEmpty());
}

TEST_F(FieldCheck, FieldRunsTheCallersCheckBeforeTheEmptyCheck) {
    QJSEngine engine;
    // Not deleted here: newQObject() below hands an object without a parent to the engine, which
    // then owns it. The engine is declared before the field and so outlives the values the field
    // holds from it.
    auto* unique = new UniqueValidator(QStringList{QStringLiteral("x")}, std::nullopt, QStringLiteral("key"));
    DialogField field;
    field.setEmptyNameKey(QStringLiteral("key"));
    // The text is empty from the start, yet no error is shown until validate() asks for it.
    EXPECT_FALSE(field.errorShown());
    EXPECT_EQ(field.shownError(), QString());
    EXPECT_FALSE(field.validate());  // empty
    EXPECT_EQ(field.shownError(), QStringLiteral("Key cannot be empty"));
    field.setValidator(engine.newQObject(unique));
    field.setText(QStringLiteral("x"));
    EXPECT_EQ(field.error(), QStringLiteral("Current Key already exists"));
    // A blank passes both checks: it isn't among the taken texts, and it isn't empty.
    field.setText(QStringLiteral(" "));
    EXPECT_TRUE(field.validate());

    // A function check: its text comes first, even for an empty text.
    field.setValidator(engine.evaluate(QStringLiteral("(t => 'refused: ' + t.length)")));
    field.setText(QString());
    EXPECT_EQ(field.error(), QStringLiteral("refused: 0"));
    EXPECT_EQ(field.limited(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
    // A negative limit means no limit.
    EXPECT_EQ(field.limited(QStringLiteral("abcdef"), -1), QStringLiteral("abcdef"));
}

TEST_F(FieldCheck, ErrorShowsAfterTheUserEdits) {
    DialogField field;
    field.setEmptyNameKey(QStringLiteral("value"));
    QSignalSpy changed(&field, &DialogField::errorChanged);
    // An edit by the user turns the showing of errors on at once, without validate() and even
    // though "a" itself has no error.
    field.edit(QStringLiteral("a"));
    EXPECT_TRUE(field.errorShown());
    field.edit(QString());
    EXPECT_EQ(field.shownError(), QStringLiteral("Value cannot be empty"));
    // A lower bound, so the test doesn't fix how many signals a single edit may send.
    EXPECT_GE(changed.count(), 2);
}

// ---------------------------------------------------------------------------

QVariantList pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    // Gives maps of the same shape that result() returns for a model of pairs, so that the two can
    // be compared directly.
    QVariantList out;
    for (const auto& [k, v] : list) {
        out.push_back(QVariantMap{{QStringLiteral("key"), QString::fromUtf8(k)},
                                  {QStringLiteral("value"), QString::fromUtf8(v)}});
    }
    return out;
}

// Lists the ids in row order. The model hands them out itself, so tests read them back instead of
// predicting them.
QStringList ids(const EntryListModel& model) {
    QStringList out;
    for (const EditorEntry& e : model.entries()) out.push_back(e.id);
    return out;
}

// Rows are told apart by id and not by text. Selecting the second "a" must mark and remove that
// row alone, which shows in the first row still having its old id afterwards.
TEST(EntryListModel, RepeatedTextsAreRowsOfTheirOwn) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(model.count(), 3);
    const QStringList rowIds = ids(model);
    EXPECT_NE(rowIds[0], rowIds[1]);
    model.toggleSelected(rowIds[1]);
    EXPECT_EQ(model.selectedCount(), 1);
    EXPECT_FALSE(model.data(model.index(0), EntryListModel::SelectedRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), EntryListModel::SelectedRole).toBool());
    model.removeSelected();
    EXPECT_EQ(model.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ids(model).first(), rowIds[0]);
    EXPECT_FALSE(model.editing());
}

TEST(EntryListModel, ListChangesAndRestoreHideTheReset) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_FALSE(model.modified());
    QSignalSpy modified(&model, &EntryListModel::modifiedChanged);
    // An empty id adds a row at the end, while the id of an existing row replaces that row's
    // content.
    model.apply(QString(), QStringLiteral("c"));
    EXPECT_TRUE(model.modified());
    const QString cId = ids(model).last();
    model.toggleSelected(cId);
    model.removeSelected();
    EXPECT_FALSE(model.modified());  // texts compare by content
    model.apply(ids(model).first(), QStringLiteral("z"));
    EXPECT_TRUE(model.modified());
    // The id is read afresh, so the test doesn't rely on a changed row keeping the one it had.
    model.apply(ids(model).first(), QStringLiteral("a"));
    EXPECT_FALSE(model.modified());
    // One signal for each flip and none in between: "c" added, "c" removed, "a" changed to "z",
    // and "z" changed back.
    EXPECT_EQ(modified.count(), 4);
    // Editing without a change keeps the row in place.
    const QStringList before = ids(model);
    model.apply(before[1], QStringLiteral("b"));
    EXPECT_EQ(ids(model), before);
    EXPECT_EQ(model.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Nothing from a dismissed dialog.
    model.apply(QString(), QVariant());
    EXPECT_EQ(model.count(), 2);
}

// Plain texts count as unmodified once their content is back, but pairs are compared as objects.
// Moving a pair away and back restores the very same objects in order. Editing one to other values
// and back leaves a new object, so the model stays modified although result() equals what was
// opened.
TEST(EntryListModel, PairsCompareByIdentityButOrderRestores) {
    EntryListModel model;
    // Set before open(), so that the rows are taken as pairs from the start.
    model.setIsMap(true);
    test::ModelCheck check(&model);
    model.open(pairs({{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}}));
    EXPECT_FALSE(model.modified());
    ASSERT_TRUE(model.move(0, 1));
    EXPECT_TRUE(model.modified());
    ASSERT_TRUE(model.move(1, 0));
    EXPECT_FALSE(model.modified());  // dragged back into its order
    const QString first = ids(model).first();
    model.apply(first, QVariantMap{{QStringLiteral("key"), QStringLiteral("x.com")},
                                   {QStringLiteral("value"), QStringLiteral("9")}});
    model.apply(ids(model).first(), QVariantMap{{QStringLiteral("key"), QStringLiteral("a.com")},
                                                {QStringLiteral("value"), QStringLiteral("1.1.1.1")}});
    EXPECT_TRUE(model.modified());  // the same key and value, but a new pair
    EXPECT_EQ(model.result(), pairs({{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}}));
    model.reset();
    EXPECT_FALSE(model.modified());
}

TEST(EntryListModel, SelectAllTogglesAndBackClearsFirst) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    model.toggleSelected(ids(model)[1]);
    // With one of three rows selected this completes the selection; the next call finds all of
    // them selected and clears it.
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 0);
    model.toggleSelected(ids(model)[0]);
    model.toggleSelected(ids(model)[2]);
    // True means that the step back was used up by clearing the selection; false means that
    // nothing was selected and the caller may leave the page.
    EXPECT_TRUE(model.back());
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_FALSE(model.back());
    EXPECT_EQ(model.result(), (QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    model.toggleSelected(ids(model)[0]);
    model.toggleSelected(ids(model)[2]);
    // Removes two rows that aren't neighbours. Once row 0 is gone the old row 2 sits at index 1,
    // so an index taken beforehand would miss it. The remaining "b" was in the middle and must now
    // report that it stands alone.
    model.removeSelected();
    EXPECT_EQ(model.texts(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(model.data(model.index(0), EntryListModel::PositionRole).toInt(), ItemPositions::StartAndEnd);
}

// The selection is the keyed set cell of the page's id: a write to the cell
// (another view clearing it) reaches the rows, and the page's end releases it.
TEST(EntryListModel, SelectionLivesInThePagesKeyedSetCell) {
    // Stands in for the application's family: each key gets a cell of its own that starts empty.
    // The install object is declared later and so is undone before the family is destroyed.
    KeyedSetFamily items("itemsProvider", [](const QString& name, const std::string&) {
        return std::make_unique<KeyedSetCell>(name, OrderedSet<Json>{});
    });
    KeyedSetsInstall install(&items);
    auto model = std::make_unique<EntryListModel>();
    auto other = std::make_unique<EntryListModel>();
    EXPECT_NE(model->pageId(), other->pageId());
    test::ModelCheck check(model.get());
    model->open({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")});
    other->open({QStringLiteral("a")});
    const QStringList rowIds = ids(*model);
    model->toggleSelected(rowIds[2]);
    model->toggleSelected(rowIds[0]);
    KeyedSetCell* cell = items.peek(model->pageId().toStdString());
    ASSERT_NE(cell, nullptr);
    std::vector<std::string> held;
    for (const Json& id : cell->value()) held.push_back(id.get<std::string>());
    // Row 2 was picked before row 0, yet row 0 comes first, so the stored order isn't the order of
    // picking.
    EXPECT_EQ(held, (std::vector<std::string>{rowIds[0].toStdString(), rowIds[2].toStdString()}));
    EXPECT_EQ(other->selectedCount(), 0);  // each page its own cell
    // Starts after the two selections, so that just the signals caused by clearing the cell are
    // counted.
    QSignalSpy rows(model.get(), &QAbstractItemModel::dataChanged);
    cell->set({});
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(rows.count(), 2);  // the two rows that were selected
    EXPECT_EQ(items.liveCount(), 2u);
    // Each model's end releases its own cell, so the cell pointer above must not be used from here
    // on.
    model.reset();
    other.reset();
    EXPECT_EQ(items.liveCount(), 0u);
}

// An empty id asks for a check for a new row, against which both texts are taken. A check made for
// the first row lets its own "a" pass but still refuses the "b" of the other row.
TEST_F(FieldCheck, EditorsUniqueCheckKnowsTheEditedRow) {
    EntryListModel model;
    model.open({QStringLiteral("a"), QStringLiteral("b")});
    UniqueValidator* adding = model.uniqueValidator(QString());
    EXPECT_FALSE(adding->check(QStringLiteral("a")).isEmpty());
    UniqueValidator* editing = model.uniqueValidator(ids(model)[0]);
    EXPECT_TRUE(editing->check(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(editing->check(QStringLiteral("b")).isEmpty());
    EXPECT_TRUE(editing->check(QStringLiteral("c")).isEmpty());
}

// The second argument of move() is the index the row has afterwards, so with 200 rows 199 is the
// last valid target and 200 is refused. QAbstractItemModel::beginMoveRows() counts differently:
// there a move down to 199 has 200 as its destination. Moving a row onto itself succeeds and
// changes nothing.
TEST(EntryListModel, MovesOfAHundredRowsKeepTheModelSound) {
    EntryListModel model;
    test::ModelCheck check(&model);
    QVariantList rows;
    for (int i = 0; i < 200; ++i) rows.push_back(QStringLiteral("row %1").arg(i));
    model.open(rows);
    ASSERT_TRUE(model.move(199, 0));
    EXPECT_EQ(model.texts().first(), QStringLiteral("row 199"));
    EXPECT_EQ(model.texts().at(1), QStringLiteral("row 0"));
    ASSERT_TRUE(model.move(0, 199));
    EXPECT_EQ(model.texts().last(), QStringLiteral("row 199"));
    EXPECT_FALSE(model.move(0, 200));
    EXPECT_FALSE(model.move(-1, 0));
    EXPECT_TRUE(model.move(5, 5));
    EXPECT_EQ(model.data(model.index(0), EntryListModel::PositionRole).toInt(), ItemPositions::Start);
    EXPECT_EQ(model.data(model.index(199), EntryListModel::PositionRole).toInt(), ItemPositions::End);
}

// ---------------------------------------------------------------------------

TEST(PopupPlacement, KeepsTheMarginAndOpensLeftAndDown) {
    // The anchor is the popup's top right corner: at x 400 a popup 200 wide starts at 200. Right
    // and bottom keep 16 pixels free, so in an area of 800 by 600 the furthest corner is 800 - 200
    // - 16 = 584 and 600 - 100 - 16 = 484. Left and top are limited to 0. A popup too large for
    // the area shrinks first, from 400 to 300 - 16 = 284 in width.
    struct Row {
        const char* name;
        QSizeF area, popup;
        QPointF anchor;
        QRectF want;
    };
    const Row rows[] = {
        {"room", {800, 600}, {200, 100}, {400, 100}, {200, 100, 200, 100}},
        {"near the left edge", {800, 600}, {200, 100}, {100, 100}, {0, 100, 200, 100}},
        {"near the right edge", {800, 600}, {200, 100}, {900, 100}, {584, 100, 200, 100}},
        {"near the bottom", {800, 600}, {200, 100}, {400, 550}, {200, 484, 200, 100}},
        {"above the top", {800, 600}, {200, 100}, {400, -8}, {200, 0, 200, 100}},
        {"wider than the area", {300, 600}, {400, 100}, {250, 40}, {0, 40, 284, 100}},
        {"taller than the area", {800, 200}, {200, 400}, {400, 40}, {200, 0, 200, 184}},
    };
    for (const Row& r : rows) EXPECT_EQ(placePopup(r.area, r.popup, r.anchor), r.want) << r.name;
    // Takes the button's corner and works out the anchor from it. In the second call 560 + 48 -
    // 200 gives 408, which is beyond the limit of 600 - 200 - 16 = 384.
    PopupGeometry geometry;
    // A 48-pixel button at (700, 20): right edge 748, 8 above the button.
    EXPECT_EQ(geometry.place(800, 600, 200, 100, 700, 20), QRectF(548, 12, 200, 100));
    // After the window narrows, the same target keeps the margin.
    EXPECT_EQ(geometry.place(600, 600, 200, 100, 560, 20), QRectF(384, 12, 200, 100));
}

// An entry is enabled when it has something to do: either an onPressed function or at least one
// sub-item. An empty subItems list counts as none.
TEST(PopupMenuRules, DisabledAndSubMenus) {
    QJSEngine engine;
    PopupMenuRules rules;
    const QJSValue plain = engine.evaluate(QStringLiteral("({label: 'a'})"));
    const QJSValue action = engine.evaluate(QStringLiteral("({label: 'a', onPressed: () => 1})"));
    const QJSValue sub = engine.evaluate(QStringLiteral("({label: 'a', subItems: [{label: 'b'}]})"));
    const QJSValue emptySub = engine.evaluate(QStringLiteral("({label: 'a', subItems: []})"));
    EXPECT_FALSE(rules.isEnabled(plain));
    EXPECT_TRUE(rules.isEnabled(action));
    EXPECT_TRUE(rules.isEnabled(sub));
    EXPECT_FALSE(rules.isEnabled(emptySub));
    EXPECT_TRUE(rules.hasSubItems(sub));
    EXPECT_EQ(rules.subItems(sub).property(QStringLiteral("length")).toInt(), 1);
}

// The sign gives the direction: negative towards the start, positive towards the end, and 0 in the
// middle. The step grows as the pointer nears the edge and stops growing at kAutoScrollMaxStep,
// reached here at 20 pixels outside.
TEST(ReorderRules, EdgeScrollAndKeyboardMoves) {
    ReorderRules rules;
    EXPECT_EQ(rules.scrollStep(200, 400), 0);
    EXPECT_LT(rules.scrollStep(10, 400), 0);
    EXPECT_GT(rules.scrollStep(390, 400), 0);
    EXPECT_DOUBLE_EQ(rules.scrollStep(-20, 400), -kAutoScrollMaxStep);
    EXPECT_DOUBLE_EQ(rules.scrollStep(420, 400), kAutoScrollMaxStep);
    EXPECT_LT(rules.scrollStep(40, 400), 0);
    EXPECT_GT(rules.scrollStep(40, 400), rules.scrollStep(10, 400));  // slower away from the edge
    // A view without a length doesn't scroll, although the pointer at 10 lies beyond its end.
    EXPECT_EQ(rules.scrollStep(10, 0), 0);
    // Arguments are the index, the direction and the count. The answer -1 means no move: up from
    // the first row, down from the last, or from an index that isn't a row.
    EXPECT_EQ(rules.keyboardTarget(0, -1, 3), -1);
    EXPECT_EQ(rules.keyboardTarget(0, 1, 3), 1);
    EXPECT_EQ(rules.keyboardTarget(2, 1, 3), -1);
    EXPECT_EQ(rules.keyboardTarget(-1, 1, 3), -1);
}

TEST(WrapperRules, DismissTimings) {
    using E = DismissEffect;
    const WrapperRules rules;
    // A negative expected value means that this table doesn't check that number, because it lies
    // partway along a curve. Normal slides the whole time, stays opaque and collapses from 0.3 on.
    // Resize doesn't slide: it still has its full height at 0.2, which is 80 ms, has faded out by
    // 0.6 and ends with no height.
    struct Row {
        int effect;
        double t;  // of 400 ms
        double slide, opacity, height;
    };
    const Row rows[] = {
        {E::Normal, 0.0, 0.0, 1.0, 1.0}, {E::Normal, 0.3, -1, 1.0, 1.0},  // collapse begins at 120 ms
        {E::Normal, 1.0, 1.0, 1.0, 0.0}, {E::Resize, 0.0, 0.0, 1.0, 1.0},
        {E::Resize, 0.2, 0.0, -1, 1.0},  {E::Resize, 0.6, 0.0, 0.0, -1},  // invisible at 240 ms
        {E::Resize, 1.0, 0.0, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        if (r.slide >= 0) {
            EXPECT_DOUBLE_EQ(rules.slide(r.effect, r.t), r.slide) << r.effect << " " << r.t;
        }
        if (r.opacity >= 0) {
            EXPECT_DOUBLE_EQ(rules.opacity(r.effect, r.t), r.opacity) << r.effect << " " << r.t;
        }
        if (r.height >= 0) {
            EXPECT_DOUBLE_EQ(rules.heightFactor(r.effect, r.t), r.height) << r.effect << " " << r.t;
        }
    }
    EXPECT_GT(rules.slide(E::Normal, 0.3), 0.3);  // the standard curve runs ahead
    EXPECT_LT(rules.heightFactor(E::Normal, 0.5), 1.0);
    EXPECT_GT(rules.heightFactor(E::Resize, 0.5), 0.0);
    // The interval begins and ends at 0.5, so its length is 0 and a plain division would be 0 / 0.
    // The finished value is expected instead.
    EXPECT_DOUBLE_EQ(curvedInterval(0.5, 0.5, 0.5), 1.0);
}

// Length and order both count, and an invalid value isn't the same as a list.
TEST(WrapperRules, SameEntriesElementByElement) {
    WrapperRules rules;
    const QVariantList a{1, 2, 3};
    EXPECT_TRUE(rules.sameEntries(a, QVariantList{1, 2, 3}));
    EXPECT_FALSE(rules.sameEntries(a, QVariantList{1, 2, 3, 4}));
    EXPECT_FALSE(rules.sameEntries(a, QVariantList{1, 3, 2}));
    EXPECT_FALSE(rules.sameEntries(QVariant(), a));
}

// ---------------------------------------------------------------------------

TEST(TabBar, SegmentsShareTheWidth) {
    // The last two arguments are the least and the greatest total width. The widest label gives 50
    // + 20 = 70 for each segment, and two gaps of 1 lie between the three. A limit of 152 leaves
    // (152 - 2) / 3 = 50 each, and a minimum of 302 gives (302 - 2) / 3 = 100. The height is at
    // least 28, and a label of 40 is taken as it is.
    const std::vector<double> widths{30, 50, 40}, heights{16, 16, 16};
    const double inf = std::numeric_limits<double>::infinity();
    // The widest label plus 20 for each.
    SegmentMetrics m = layoutSegments(widths, heights, 0, inf);
    EXPECT_DOUBLE_EQ(m.width, 70);
    EXPECT_DOUBLE_EQ(m.height, 28);
    EXPECT_DOUBLE_EQ(m.total, 3 * 70 + 2);
    // Too narrow: all shrink to (max - gaps) / n.
    m = layoutSegments(widths, heights, 0, 152);
    EXPECT_DOUBLE_EQ(m.width, 50);
    // A minimum wider than the labels need: all grow equally.
    m = layoutSegments(widths, heights, 302, inf);
    EXPECT_DOUBLE_EQ(m.width, 100);
    // A single segment has no gap; tall labels make the row taller.
    m = layoutSegments({30}, {40}, 0, inf);
    EXPECT_DOUBLE_EQ(m.total, 50);
    EXPECT_DOUBLE_EQ(m.height, 40);
}

TEST(TabBar, PointsBelongToTheSegmentOnTheirRight) {
    // The gaps are one pixel wide and belong to the segment after them: 50 is still in the first,
    // 50.5 already in the second. Points outside the row go to the nearest end.
    struct Row {
        double x;
        int want;
    };
    // Segments 0..50, 51..101, 102..152.
    const Row rows[] = {{-10, 0}, {0, 0}, {50, 0}, {50.5, 1}, {101, 1}, {101.5, 2}, {500, 2}};
    for (const Row& r : rows) EXPECT_EQ(closestSegmentIndex(r.x, 50, 3), r.want) << r.x;
    // Points are measured from the centre of the 200 by 28 box, so its edges lie at 100 and 14. Up
    // to 50 outside is allowed: x 150 is exactly 50 out and passes, 151 doesn't. For {140, 60} the
    // two distances combine to the root of 40² + 46², about 61.
    EXPECT_FALSE(draggedTooFar({100, 0}, {200, 28}));
    EXPECT_FALSE(draggedTooFar({150, 0}, {200, 28}));
    EXPECT_TRUE(draggedTooFar({151, 0}, {200, 28}));
    EXPECT_TRUE(draggedTooFar({140, 60}, {200, 28}));  // 40 and 46 outside
}

// The thumb's spring in closed form: mass 1, stiffness 503.551, critically
// damped; its position (0 to 1) at `seconds`, and its settle time (within
// 0.001 of the end).
double thumbSpringAt(double seconds) {
    // The slope of this curve is w² · t · e^(-wt), which isn't negative for t >= 0, so the
    // position rises towards 1 and doesn't pass it.
    const double wt = std::sqrt(503.551) * seconds;
    return 1.0 - (1.0 + wt) * std::exp(-wt);
}
// The root of 503.551 is about 22.44, so the result is about 0.4115 seconds.
double thumbSpringSettle() {
    // (1 + x) e^(-x) = 0.001 at x = 9.2335.
    return 9.2335 / std::sqrt(503.551);
}

TEST(TabBar, ThumbSpringSettlesInAbout412Ms) {
    EXPECT_NEAR(thumbSpringSettle(), 0.412, 0.002);
    EXPECT_DOUBLE_EQ(thumbSpringAt(0), 0);
    EXPECT_NEAR(thumbSpringAt(thumbSpringSettle()), 0.999, 1e-4);
    double last = 0;
    for (int ms = 10; ms <= 400; ms += 10) {  // no overshoot
        const double x = thumbSpringAt(ms / 1000.0);
        EXPECT_GT(x, last);
        EXPECT_LT(x, 1.0);
        last = x;
    }
    // The thumb's animation plays the same spring over its settle time.
    SegmentedControl control;
    const QEasingCurve easing = control.springEasing();
    const double seconds = control.springDuration() / 1000.0;
    // Allows 0.40 to 0.50 seconds, so the control's duration isn't tied to the settle time
    // computed above.
    EXPECT_NEAR(seconds, 0.45, 0.05);
    for (int i = 0; i <= 20; ++i) {
        const double u = i / 20.0;
        // Compared at real time, so the motion must match the spring whichever duration the
        // control picks. At the end the spring is still short of 1, by about 0.0013 after 0.40
        // seconds, which the tolerance of 0.002 covers for a curve that ends at 1.
        EXPECT_NEAR(easing.valueForProgress(u), thumbSpringAt(u * seconds), 0.002) << u;
    }
}

TEST(TabBar, GestureRules) {
    TabGestures g;
    // Four segments, the first one selected and the third disabled. A press starts with down() and
    // finishes either as a tap, with tapUp() and then cancel(), or as a drag, with update() and
    // then end().
    g.reset(4, 0, {2});
    // A tap on the selected segment reports nothing; on another, that one.
    g.down(0);
    EXPECT_EQ(g.tapUp(0), std::nullopt);
    g.cancel();
    g.down(1);
    EXPECT_EQ(g.pressed(), 1);
    EXPECT_EQ(g.tapUp(1), 1);
    EXPECT_EQ(g.highlighted(), 0);  // a tap does not move the highlight
    g.cancel();
    // A tap or a drag on a disabled segment changes nothing.
    g.down(2);
    EXPECT_EQ(g.pressed(), -1);
    EXPECT_EQ(g.tapUp(2), std::nullopt);
    g.cancel();
    g.down(2);
    // The press began on the disabled segment, so moving on to an enabled one doesn't bring it to
    // life.
    g.update(3, false);
    EXPECT_EQ(g.end(), std::nullopt);
    // A thumb drag from the first over the disabled third to the fourth.
    g.down(0);
    EXPECT_TRUE(g.isDraggingThumb());
    g.update(1, false);
    EXPECT_EQ(g.highlighted(), 1);
    g.update(2, false);
    EXPECT_EQ(g.highlighted(), 1);  // stays on the last enabled one
    EXPECT_FALSE(g.setGroup(3));    // the owner waits for the drag's end
    g.setGroup(0);
    g.update(3, false);
    EXPECT_EQ(g.highlighted(), 3);
    EXPECT_EQ(g.end(), 3);
    EXPECT_FALSE(g.isDraggingThumb());
    // Back on the starting segment: nothing.
    g.reset(4, 1, {});
    // The drag goes over another segment and returns; what counts is where it ends and not where
    // it has been.
    g.down(1);
    g.update(2, false);
    g.update(1, false);
    EXPECT_EQ(g.end(), std::nullopt);
    // A press elsewhere, dragged too far: nothing; the dimming goes.
    g.down(3);
    EXPECT_EQ(g.pressed(), 3);
    // The flag says that the pointer is too far away, which drops the press although the segment
    // is still the same.
    g.update(3, true);
    EXPECT_EQ(g.pressed(), -1);
    EXPECT_EQ(g.end(), std::nullopt);
    // A press elsewhere, released on it: the highlight moves, reported.
    g.down(2);
    g.update(2, false);
    // Unlike tapUp(), finishing through end() moves the highlight as well as reporting the
    // segment.
    EXPECT_EQ(g.end(), 2);
    EXPECT_EQ(g.highlighted(), 2);
    // A value that is not among the values: no highlight.
    g.reset(3, -1, {});
    EXPECT_EQ(g.highlighted(), -1);
}

}  // namespace
}  // namespace brisel
