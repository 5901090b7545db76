/*
 * Finds out from the file system why a file could not be read or changed and puts it into words
 * for the user. ReadProblem opens the file and judges the open descriptor, while WriteProblem runs
 * after a failure and tries the causes in order before it falls back on the caller's errno. Both
 * share the size limit and the fixed messages.
 */
#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace {

// The module refuses files this large: its offsets are signed 32-bit.
constexpr std::uintmax_t kLargestHandled = (std::uintmax_t{1} << 31) - 1;

QString SystemMessage(int error) { return QString::fromStdString(std::generic_category().message(error)); }

QString TooLarge() { return QStringLiteral("the file is 2 GiB or larger, more than this program handles"); }
QString NotRegular() { return QStringLiteral("it is not a regular file"); }

}  // namespace

std::filesystem::path ModulePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
}

std::optional<QString> ReadProblem(const std::filesystem::path& path) {
    // O_NONBLOCK keeps a FIFO from blocking the probe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemMessage(errno);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // Kept here because close may overwrite errno before the message is built.
    const int statError = errno;
    ::close(fd);
    if (!statted) return SystemMessage(statError);
    if (!S_ISREG(st.st_mode)) return NotRegular();
    // A file of 2147483647 bytes still passes; one byte more is refused.
    if (std::uintmax_t(st.st_size) > kLargestHandled) return TooLarge();
    return std::nullopt;
}

// The caller must save errno straight after the failing call, since the calls below overwrite it.
QString WriteProblem(const std::filesystem::path& path, int savedErrno) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, which may be set for a missing file too.
    if (status.type() == std::filesystem::file_type::not_found) return QStringLiteral("the file does not exist");
    if (ec) return QString::fromStdString(ec.message());
    if (!std::filesystem::is_regular_file(status)) return NotRegular();
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kLargestHandled) return TooLarge();
    if (::access(path.c_str(), W_OK) != 0) return SystemMessage(errno);
    if (savedErrno != 0) return SystemMessage(savedErrno);
    return {};
}

bool TooShortForID3v1(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // 127 bytes give true and 128 give false; an unreadable size also gives false.
    return !ec && size < 128;
}
