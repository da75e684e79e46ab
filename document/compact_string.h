// A string the size of one pointer, for text that is empty in most of the
// objects holding it (a span's link target or image source).
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace lumra {

// Invariant: rep_ is null exactly when the string is empty; otherwise it
// points to one allocation holding the length, the bytes and a '\0'.
class CompactString {
public:
    constexpr CompactString() noexcept = default;
    CompactString(std::string_view s) : rep_(make(s)) {}
    CompactString(const std::string& s) : rep_(make(s)) {}
    CompactString(const char* s) : rep_(make(std::string_view(s))) {}
    CompactString(const CompactString& other) : rep_(make(other.view())) {}
    CompactString(CompactString&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
    ~CompactString() { release(rep_); }

    CompactString& operator=(const CompactString& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }
    CompactString& operator=(CompactString&& other) noexcept
    {
        if (this != &other) release(std::exchange(rep_, std::exchange(other.rep_, nullptr)));
        return *this;
    }
    CompactString& operator=(std::string_view s)
    {
        assign(s);
        return *this;
    }
    CompactString& operator=(const std::string& s) { return *this = std::string_view(s); }
    CompactString& operator=(const char* s) { return *this = std::string_view(s); }

    bool empty() const noexcept { return rep_ == nullptr; }
    std::size_t size() const noexcept { return rep_ ? rep_->size : 0; }
    // Never null, and followed by a '\0' like std::string::data().
    const char* data() const noexcept { return rep_ ? reinterpret_cast<const char*>(rep_ + 1) : ""; }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    // The bytes of the one allocation, 0 when empty.
    std::size_t heap_bytes() const noexcept { return rep_ ? sizeof(Header) + rep_->size + 1 : 0; }

    void clear() noexcept { release(std::exchange(rep_, nullptr)); }
    void swap(CompactString& other) noexcept { std::swap(rep_, other.rep_); }
    friend void swap(CompactString& a, CompactString& b) noexcept { a.swap(b); }

    // One exact overload per operand type, so that neither a converting
    // candidate nor a C++20 reversed candidate can tie with it.
    friend bool operator==(const CompactString& a, const CompactString& b) noexcept
    {
        return a.view() == b.view();
    }
    friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const char* b) noexcept
    {
        return a.view() == std::string_view(b);
    }

    friend std::ostream& operator<<(std::ostream& os, const CompactString& s) { return os << s.view(); }

private:
    struct Header {
        std::size_t size;
    };

    static Header* make(std::string_view s)
    {
        if (s.empty()) return nullptr;
        void* block = ::operator new(sizeof(Header) + s.size() + 1);
        Header* rep = ::new (block) Header{s.size()};
        char* bytes = reinterpret_cast<char*>(rep + 1);
        std::memcpy(bytes, s.data(), s.size());
        bytes[s.size()] = '\0';
        return rep;
    }

    static void release(Header* rep) noexcept { ::operator delete(rep); }

    // The new copy is made before the old one is freed, so s may point into it.
    void assign(std::string_view s) { release(std::exchange(rep_, make(s))); }

    Header* rep_ = nullptr;
};

}  // namespace lumra
