// The library view reading a folder of 2,000 MP3 files: the window's own path (the folder
// listed, the files read on its thread pool, the rows put into the table), on Qt's offscreen
// platform. Two figures a run: `first_rows_ms`, until the table lists every file by name (what
// openFolder does before it returns), and the benchmark's time, until every row is read.
// And the view saving an album typed for 2,000 files without a cover, beside `tavrin-tag set
// -j 1` making the same edit of the same files.
//
//     build/bench/library_view_bench [--benchmark_...]
//
// The files (typical frames, a 100 KB cover, 256 KB of audio, an ID3v1 tag; the files to save
// without the cover and with 64 KB of audio) are written once into a temporary folder, so the
// reads find them in the page cache, as a folder the user just looked at in the file manager.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

extern char** environ;

#include "library/frmLibrary.h"
#include "inputs.h"

namespace {

constexpr int kFiles = 2000;

QString Folder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        using namespace benchinputs;
        for (int i = 0; i < kFiles; ++i) {
            Fields f;
            f.title = "Song number " + std::to_string(i);
            f.track = std::to_string(i % 12 + 1) + "/12";
            std::vector<Bytes> frames = TypicalFrames(f);
            frames.push_back(Picture(100 * 1024));
            WriteMp3(std::filesystem::path(dir.path().toStdString()) / ("song" + std::to_string(i) + ".mp3"),
                     Tag(frames, 2048), 256 * kKiB, V1Block(f));
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

// The folder of files to save: as above, without the cover, with a quarter of the audio.
QString PlainFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        using namespace benchinputs;
        for (int i = 0; i < kFiles; ++i) {
            Fields f;
            f.title = "Song number " + std::to_string(i);
            f.track = std::to_string(i % 12 + 1) + "/12";
            WriteMp3(std::filesystem::path(dir.path().toStdString()) / ("song" + std::to_string(i) + ".mp3"),
                     Tag(TypicalFrames(f), 2048), 64 * kKiB, V1Block(f));
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void ReadFolder(benchmark::State& state) {
    const QString folder = Folder();
    double firstRows = 0;
    for (auto _ : state) {
        frmLibrary library;
        QElapsedTimer timer;
        timer.start();
        library.openFolder(folder);
        firstRows += double(timer.nsecsElapsed()) / 1e6;
        while (library.isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        if (library.findChild<QWidget*>("libTable") == nullptr) state.SkipWithError("no table");
        state.ResumeTiming();
    }
    state.counters["first_rows_ms"] = firstRows / double(state.iterations());
    state.counters["files"] = kFiles;
}
BENCHMARK(ReadFolder)->Name("LibraryView/Read2000")->Unit(benchmark::kMillisecond)->UseRealTime();

// Every run writes another album than the last, so that each save has something to write.
std::string NextAlbum() {
    static int run = 0;
    return "Album of run " + std::to_string(++run);
}

// Timed: Save until the last file is written (and on the disk) and its row read again.
void SaveFolder(benchmark::State& state) {
    const QString folder = PlainFolder();
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<frmLibrary>();
        library->openFolder(folder);
        while (library->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        library->findChild<QTableView*>("libTable")->selectAll();
        auto* album = library->findChild<QLineEdit*>("libAlbum");
        const QString text = QString::fromStdString(NextAlbum());
        album->setText(text);
        emit album->textEdited(text);
        if (!library->hasUnsavedEdits()) state.SkipWithError("the album was not taken");
        state.ResumeTiming();
        library->save();
        while (library->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        if (library->hasUnsavedEdits()) state.SkipWithError("files left unsaved");
        library.reset();  // the view's close is not part of its save
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(SaveFolder)->Name("LibraryView/Save2000")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same edit by the command line, one file at a time, from the program's start to its end.
void SetByTavrinTag(benchmark::State& state) {
    const std::string folder = PlainFolder().toStdString();
    for (auto _ : state) {
        std::string album = "album=" + NextAlbum();
        std::vector<std::string> args = {TAVRIN_TAG, "set", "-j", "1", album, "-r", folder};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("tavrin-tag set failed");
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(SetByTavrinTag)->Name("TavrinTag/SetJ1_2000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
