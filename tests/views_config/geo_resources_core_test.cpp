// The resources page's geo rows against the stand-in core over a real pipe:
// Sync reaches the core, the core's geo-update events raise and clear the
// row's updating flag through the core manager wired as the shell wires it,
// and a core that dies in the middle of an update leaves no spinner.

#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/managers/container_wiring.h"
#include "app/managers/core_manager.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/config/core_settings_models.h"
#include "app/views/config/rules/core_settings_rules.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/test_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <vector>

namespace brisel {
namespace {

using test::waitFor;

constexpr int kGeoIpRow = 2;
constexpr int kGeoSiteRow = 3;

// The stand-in holds every GEOSITE update open: it reports the start and
// never the end, as a download that hangs.
class GeoResourcesCoreTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        qputenv("BRISEL_STANDIN_HOLD_GEO_UPDATE", "GEOSITE");
        CoreFixture::SetUp();
        qunsetenv("BRISEL_STANDIN_HOLD_GEO_UPDATE");
        if (HasFatalFailure()) return;
        container = test::await(services->globalState().init(10));
        ASSERT_NE(container, nullptr);
        // The actions call the core through the recording handler, which
        // counts the answered geo updates.
        container->actionHooks().core = core.get();
        handler->observeAnswer = [this](CoreMethod method, const std::optional<Json>&) {
            if (method == CoreMethod::updateGeoData) ++answered;
        };
        // The core manager over the core's events, as the shell makes it.
        CoreManagerPort port;
        fillCoreManagerPort(port, *container);
        manager = std::make_unique<CoreManager>(&coreEventManager(), std::move(port));
        followContainer(*manager, *container);
        // The core action marks a started core connected.
        container->transient().coreStatus.set(CoreStatus::connected);
        model = std::make_unique<GeoResourcesModel>();
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged, model.get(),
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             if (!roles.contains(GeoResourcesModel::UpdatingRole)) return;
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 changes.push_back({row, updating(row), details(row),
                                                    roles.contains(GeoResourcesModel::DetailsRole)});
                                 if (onChange) onChange(changes.back());
                             }
                         });
    }
    void TearDown() override {
        model.reset();
        manager.reset();
        CoreFixture::TearDown();
    }

    bool updating(int row) const {
        return model->data(model->index(row), GeoResourcesModel::UpdatingRole).toBool();
    }
    QString details(int row) const {
        return model->data(model->index(row), GeoResourcesModel::DetailsRole).toString();
    }
    static QString homeFile(const char* name) { return QDir(appPath().homeDirPath()).filePath(name); }
    static bool setModified(const QString& path, const QDateTime& time) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
    }

    // One announced change of a row's updating flag, with what the row
    // reads at that moment and whether its details were announced too.
    struct Change {
        int row;
        bool updating;
        QString details;
        bool detailsAnnounced;
    };

    StateContainer* container = nullptr;
    std::unique_ptr<CoreManager> manager;
    std::unique_ptr<GeoResourcesModel> model;
    std::vector<Change> changes;
    std::function<void(const Change&)> onChange;
    int answered = 0;  // updateGeoData calls the core answered
};

TEST_F(GeoResourcesCoreTest, SyncShowsTheSpinnerFromTheCoresFirstEventToItsLastAndTheNewFileAfter) {
    const QString file = homeFile("GEOIP.dat");
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(setModified(file, QDateTime(QDate(1970, 6, 1), QTime(0, 0), QTimeZone::utc())));
    const QString old = details(kGeoIpRow);
    EXPECT_TRUE(old.endsWith(QStringLiteral("Unknown"))) << old.toStdString();
    // The stand-in keeps the file in place; a real core writes the new one
    // while the update runs: the test does so at the first event.
    onChange = [&](const Change& change) {
        if (change.row == kGeoIpRow && change.updating) {
            EXPECT_TRUE(setModified(file, QDateTime::currentDateTime()));
        }
    };

    EXPECT_FALSE(updating(kGeoIpRow));
    model->sync(kGeoIpRow);
    ASSERT_TRUE(waitFor([&] { return changes.size() >= 2; }));
    test::drainPostedEvents();
    ASSERT_EQ(changes.size(), 2u);
    // Raised at the core's first event, then cleared at its last, which
    // announces the row's details again: they show the new file.
    EXPECT_EQ(changes[0].row, kGeoIpRow);
    EXPECT_TRUE(changes[0].updating);
    EXPECT_EQ(changes[1].row, kGeoIpRow);
    EXPECT_FALSE(changes[1].updating);
    EXPECT_TRUE(changes[1].detailsAnnounced);
    EXPECT_EQ(changes[1].details, core_settings::fileDetailsAt(file));
    EXPECT_FALSE(changes[1].details.endsWith(QStringLiteral("Unknown"))) << changes[1].details.toStdString();
    EXPECT_FALSE(updating(kGeoIpRow));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(handler->lastArguments(CoreMethod::updateGeoData), std::optional<Json>(Json("GEOIP")));
}

TEST_F(GeoResourcesCoreTest, ACoreThatDiesInTheMiddleOfAnUpdateLeavesNoSpinner) {
    auto running =
        std::dynamic_pointer_cast<const DesktopCoreRunning>(services->coreService().lifecycle().state());
    ASSERT_TRUE(running);
    const auto pid = static_cast<pid_t>(running->session().pid());

    model->sync(kGeoSiteRow);
    ASSERT_TRUE(waitFor([&] { return updating(kGeoSiteRow); }));
    // The core answered the call: a failed call would clear the flag by
    // itself. The update's last event will never come.
    ASSERT_TRUE(waitFor([&] { return answered == 1; }));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(waitFor([&] { return !updating(kGeoSiteRow); }));
    EXPECT_EQ(container->transient().coreStatus.value(), CoreStatus::disconnected);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().row, kGeoSiteRow);
    EXPECT_TRUE(changes.back().detailsAnnounced);
    for (const Change& change : changes) EXPECT_EQ(change.row, kGeoSiteRow);
}

}  // namespace
}  // namespace brisel
