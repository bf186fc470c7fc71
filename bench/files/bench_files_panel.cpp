// Times the server's file panel on a folder of 20,000 entries beside OpenSSH's sftp listing the same folder
// in batch mode ("ls -1", its connection set-up timed alone with "pwd" and taken out): from the open to the
// first paint of rows, and to the whole listing taken in.
#include "bench/common/bench_stage.h"

#include "app/core/files/panel_controller.h"
#include "app/core/files/sftp_fs.h"
#include "app/ui/files/file_panel.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {

// The remote command makes the files entry-00001.txt to entry-20000.txt. The folder also holds
// .keep, so every check expects entries + 1.
constexpr int entries = 20000;

// Notes the first paint of the viewport once it has rows.
class FirstPaint : public QObject {
  public:
    // clock_ is a reference, so the time read is that of the timer main starts just before opening
    // the folder.
    FirstPaint(QTreeView* view, QElapsedTimer& clock) : view_(view), clock_(clock) {}
    qint64 at = -1;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only the first paint with rows is kept; every later paint leaves at unchanged.
        if (event->type() == QEvent::Paint && at < 0 && view_->model()->rowCount() > 0)
            at = clock_.nsecsElapsed();
        // Returning false lets the paint reach the viewport: the filter only watches.
        return false;
    }

  private:
    QTreeView* view_;
    QElapsedTimer& clock_;
};

} // namespace

int main(int argc, char** argv) {
    // Without a display the offscreen platform is used, unless the caller chose another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchStage stage(QStringLiteral("aes128-gcm@openssh.com"));
    if (!stage.prepare()) return 1;
    const QString rel = QStringLiteral("bench-panel");
    // Clears what an earlier run left; writing .keep then creates the folder again.
    stage.sshd().removeHomePath(rel);
    stage.sshd().writeHomeFile(rel + QStringLiteral("/.keep"), {});
    const QString remote = stage.sshd().homeDir() + QLatin1Char('/') + rel;

    std::unique_ptr<SshClient> client = wait(SshClient::connect(stage.params()));
    // One remote shell command creates all 20,000 files. A nonzero exit status stops the bench.
    const SshExecResult made =
        wait(client->run(QStringLiteral("cd ~/") + rel + QStringLiteral(" && seq -f 'entry-%05g.txt' 1 ") +
                         QString::number(entries) + QStringLiteral(" | xargs touch")));
    if (made.exitStatus != 0) {
        std::fprintf(stderr, "could not make the folder\n");
        return 1;
    }
    std::unique_ptr<SftpClient> sftp = wait(SftpClient::open(*client));
    auto fs = std::make_shared<SftpFs>(*sftp);
    // The listing alone, without the panel: what the SFTP side costs of the whole.
    QElapsedTimer alone;
    alone.start();
    // The bare SftpFs listing is timed first. Its count is checked along with the panel's.
    const size_t listedAlone = wait(fs->list(remote)).size();
    const qint64 listAlone = alone.nsecsElapsed();
    PanelController controller(fs);
    FilePanel::Options options;
    options.title = QStringLiteral("bench");
    options.server = true;
    FilePanel panel(controller, options);
    panel.resize(600, 700);
    panel.show();
    QElapsedTimer clock;
    FirstPaint paint(panel.view(), clock);
    panel.view()->viewport()->installEventFilter(&paint);
    // Lets the panel's first show and paints pass before the clock starts, so they are not timed.
    QApplication::processEvents();

    clock.start();
    wait(controller.open(remote));
    const qint64 listed = clock.nsecsElapsed();
    // The open may return before rows are painted, so events are pumped in 50 ms slices for up to
    // 60 s.
    while (paint.at < 0 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (controller.entries().size() != entries + 1u || listedAlone != entries + 1u || paint.at < 0) {
        std::fprintf(stderr, "listed %zu entries, painted %s\n", controller.entries().size(),
                     paint.at < 0 ? "never" : "yes");
        return 1;
    }
    const double setup = stage.sftpBatch(QStringLiteral("pwd\n"));
    // The pwd batch's time is subtracted to leave only the listing. For example, 0.40 s for ls
    // minus 0.15 s for pwd gives 0.25 s.
    const double peer = stage.sftpBatch(QStringLiteral("ls -1 %1\n").arg(remote)) - setup;
    if (setup < 0 || peer < 0) return 1;
    std::printf("File panel, a folder of %d entries, loopback\n", entries);
    // The speed ratio is OpenSSH's time over ours, so above 1 means ours is faster.
    std::printf("%-30s ours %7.3f s   openssh sftp -b ls %7.3f s   ours/openssh speed %.2f\n",
                "listing alone (no panel)", listAlone / 1e9, peer, peer / (listAlone / 1e9));
    std::printf("%-30s ours %7.3f s   openssh sftp -b ls %7.3f s   ours/openssh speed %.2f\n", "full list",
                listed / 1e9, peer, peer / (listed / 1e9));
    std::printf("%-30s ours %7.3f s   openssh sftp -b ls %7.3f s   ours/openssh speed %.2f\n", "first paint",
                paint.at / 1e9, peer, peer / (paint.at / 1e9));
    stage.sshd().removeHomePath(rel);
    // The SFTP session is dropped before the client it was opened on closes.
    sftp.reset();
    wait(client->close());
    return 0;
}
