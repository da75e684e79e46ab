// A string the size of one pointer, for text that is empty in most of the
// objects holding it (a span's link target or image source).  Copies share
// the bytes, which never change, so every span of a link holds its target
// once however many spans the link has.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace lumra {

// Invariant: rep_ is null exactly when the string is empty; otherwise it
// points to one allocation holding the length, the count of the strings
// sharing it, the bytes and a '\0'.
class CompactString {
public:
    constexpr CompactString() noexcept = default;
    CompactString(std::string_view s) : rep_(make(s)) {}
    CompactString(const std::string& s) : rep_(make(s)) {}
    CompactString(const char* s) : rep_(make(std::string_view(s))) {}
    CompactString(const CompactString& other) noexcept : rep_(share(other.rep_)) {}
    CompactString(CompactString&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
    ~CompactString() { release(rep_); }

    CompactString& operator=(const CompactString& other)
    {
        release(std::exchange(rep_, share(other.rep_)));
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
    // The bytes of the allocation, shared with every copy; 0 when empty.
    std::size_t heap_bytes() const noexcept { return rep_ ? sizeof(Header) + rep_->size + 1 : 0; }

    void clear() noexcept { release(std::exchange(rep_, nullptr)); }
    void swap(CompactString& other) noexcept { std::swap(rep_, other.rep_); }
    friend void swap(CompactString& a, CompactString& b) noexcept { a.swap(b); }

    // One exact overload per operand type, so that neither a converting
    // candidate nor a C++20 reversed candidate can tie with it.
    friend bool operator==(const CompactString& a, const CompactString& b) noexcept
    {
        return a.rep_ == b.rep_ || a.view() == b.view();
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
        std::atomic<std::size_t> sharers;
    };

    static Header* make(std::string_view s)
    {
        if (s.empty()) return nullptr;
        void* block = ::operator new(sizeof(Header) + s.size() + 1);
        Header* rep = ::new (block) Header{s.size(), 1};
        char* bytes = reinterpret_cast<char*>(rep + 1);
        std::memcpy(bytes, s.data(), s.size());
        bytes[s.size()] = '\0';
        return rep;
    }

    static Header* share(Header* rep) noexcept
    {
        if (rep) rep->sharers.fetch_add(1, std::memory_order_relaxed);
        return rep;
    }

    static void release(Header* rep) noexcept
    {
        if (rep && rep->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            rep->~Header();
            ::operator delete(rep);
        }
    }

    // The new copy is made before the old one is freed, so s may point into it.
    void assign(std::string_view s) { release(std::exchange(rep_, make(s))); }

    Header* rep_ = nullptr;
};

}  // namespace lumra
