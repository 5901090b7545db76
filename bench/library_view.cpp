// The library view reading a folder of 2,000 MP3 files: the window's own path (the folder
// listed, the files read on its thread pool, the rows put into the table), on Qt's offscreen
// platform. Two figures a run: `first_rows_ms`, until the table lists every file by name (what
// openFolder does before it returns), and the benchmark's time, until every row is read.
//
//     build/bench/library_view_bench [--benchmark_...]
//
// The files (typical frames, a 100 KB cover, 256 KB of audio, an ID3v1 tag) are written once
// into a temporary folder, so the reads find them in the page cache, as a folder the user
// just looked at in the file manager.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "frmMain/frmLibrary.h"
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
