// A data folder on a share whose locks stay on this machine: the server says
// so once, in a real box at its start, and works on.
#include <QAbstractButton>
#include <QMessageBox>

#include "platform/lock_reach.h"
#include "qt_wait.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

QMessageBox* modalBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

struct LockReachProbe {
    explicit LockReachProbe(const char* type)
    {
        setLockReachProbe([type](int) { return std::optional<LockReach>(LockReach{false, type}); });
    }
    ~LockReachProbe() { setLockReachProbe(nullptr); }
};

}  // namespace

TEST(FolderGuard, UnguardedShareIsNamedOnceAtTheStart)
{
    TempFolder dir;
    writeStore();
    LockReachProbe sshfs("fuse.sshfs");
    ServerApp app(ServerApp::RecordEndRequest, ServerApp::RealBoxes);
    app.show();
    ASSERT_SOON(modalBox() != nullptr && modalBox()->isVisible());
    QMessageBox* box = modalBox();
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_TRUE(box->text().startsWith("The data folder " + QString::fromStdString(dir.path().string()) +
                                       " is on a share (fuse.sshfs) whose locks stay on this machine"))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("Run one Korvel Server only, on the machine that holds the folder"));

    // The server works on while it shows, and says it no second time.
    TfrmAlertServer& f = *app.form;
    std::filesystem::remove("KVAlert3.alt");
    f.tmrCheckData->setInterval(20);
    EXPECT_SOON(exists("KVAlert3.alt"));
    EXPECT_EQ(modalBox(), box);
    EXPECT_EQ(BoxQueue::waiting(), 0);
    f.tmrCheckData->setEnabled(false);
    box->button(QMessageBox::Ok)->click();
    EXPECT_SOON(modalBox() == nullptr);
    EXPECT_TRUE(app.events.empty());  // no end request
    EXPECT_TRUE(f.isVisible());
}

TEST(FolderGuard, GuardedFolderShowsNothingAtTheStart)
{
    TempFolder dir;
    writeStore();
    ServerApp app;
    app.show();
    EXPECT_TRUE(app.messages.empty());
    EXPECT_TRUE(app.errors.empty());
}
