// The module's faults, its one checked-arithmetic helper, the bounds-checked byte view
// through which all tag bytes are read, and the (unchecked) span they are written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdlID3 {

// A fault ends the module operation in which it arises; the operation's file is closed by
// RAII while the exception passes to the caller.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A size, offset or count outside the signed 32-bit range, or a plain size integer whose
// first byte is 0x80 or more.
struct OverflowFault : Fault {
    using Fault::Fault;
};

// Sizes, offsets and counts are signed 32-bit values; every computation on them goes
// through Checked(), which throws OverflowFault when the exact result does not fit.
constexpr int32_t Checked(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw OverflowFault("size or offset outside the signed 32-bit range");
    return static_cast<int32_t>(value);
}
constexpr int32_t CheckedAdd(int64_t a, int64_t b) { return Checked(a + b); }
constexpr int32_t CheckedSub(int64_t a, int64_t b) { return Checked(a - b); }
constexpr int32_t CheckedMul(int64_t a, int64_t b) { return Checked(a * b); }

// A read-only view of bytes that it does not own. Every access is checked: reading past
// the end is a programming error and throws std::out_of_range rather than returning a
// clamped value that would hide a truncation.
class ByteView {
public:
    constexpr ByteView() = default;
    constexpr ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ByteView(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    constexpr ByteView(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const uint8_t* data() const { return data_; }
    constexpr const uint8_t* begin() const { return data_; }
    constexpr const uint8_t* end() const { return data_ + size_; }

    uint8_t operator[](size_t i) const { return at(i); }
    uint8_t at(size_t i) const {
        if (i >= size_) throw std::out_of_range("byte view read past its end");
        return data_[i];
    }
    // n bytes from offset; both must lie inside the view.
    ByteView sub(size_t offset, size_t n) const {
        if (offset > size_ || n > size_ - offset) throw std::out_of_range("byte view slice past its end");
        return ByteView(data_ + offset, n);
    }
    // Everything from offset on; an offset at or past the end gives an empty view.
    ByteView from(size_t offset) const {
        return offset >= size_ ? ByteView(data_ + size_, 0) : ByteView(data_ + offset, size_ - offset);
    }
    // At most n bytes from the start.
    ByteView first(size_t n) const { return ByteView(data_, n < size_ ? n : size_); }
    // True when n bytes from offset lie inside the view (written so that it cannot overflow).
    constexpr bool has(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A writable span of bytes. Unlike ByteView it checks nothing: indexing and subspan() are
// std::span's own, unchecked, so a writer checks that what it writes fits (the size it was
// given, through the checked-arithmetic helper) before it writes.
using MutableBytes = std::span<uint8_t>;

}  // namespace mdlID3
