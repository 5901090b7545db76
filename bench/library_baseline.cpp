// The physical floor of a library-wide job: what the disk and the kernel need at least, on
// the same number of threads as the program that is compared with it.
//   library_baseline read  THREADS FILE...   one open, one read of the first 64 KiB, one close
//   library_baseline write THREADS FILE...   one open, one positioned 4 KiB write of the bytes
//                                            already there, one fsync, one close
// Names may also come one a line on standard input ("-" as the only file).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s read|write THREADS FILE...\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    const int threads = std::max(1, std::atoi(argv[2]));
    std::vector<std::string> files(argv + 3, argv + argc);
    if (files.size() == 1 && files[0] == "-") {
        files.clear();
        for (std::string line; std::getline(std::cin, line);) files.push_back(line);
    }
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    auto work = [&] {
        std::vector<char> buffer(write ? 4096 : 65536);
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            const int fd = ::open(files[i].c_str(), write ? O_RDWR | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ++failed;
                continue;
            }
            const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
            // The write puts back what was read, so that the files stay as they are.
            if (got < 0 || (write && (::pwrite(fd, buffer.data(), static_cast<size_t>(got), 0) != got || ::fsync(fd) != 0)))
                ++failed;
            ::close(fd);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failed) std::fprintf(stderr, "%d files failed\n", failed.load());
    return failed ? 1 : 0;
}
