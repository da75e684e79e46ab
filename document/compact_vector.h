// A vector in the size of one pointer that allocates nothing while empty,
// for the spans of a table cell: md4c pads every row of a table to the
// header's columns, so most cells of some tables are empty and must cost
// next to nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lumra {

// Copies are deep, as a vector's are.  It reads as a const std::vector<T>&,
// so code taking one takes it too.
template <class T>
class CompactVector {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    CompactVector() noexcept = default;
    CompactVector(std::initializer_list<T> items) { assign(std::vector<T>(items)); }
    CompactVector(std::vector<T> items) { assign(std::move(items)); }
    CompactVector(const CompactVector& other) { assign(std::vector<T>(other.view())); }
    CompactVector(CompactVector&& other) noexcept = default;
    CompactVector& operator=(const CompactVector& other)
    {
        if (this != &other) assign(std::vector<T>(other.view()));
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept = default;
    CompactVector& operator=(std::initializer_list<T> items)
    {
        assign(std::vector<T>(items));
        return *this;
    }
    CompactVector& operator=(std::vector<T> items)
    {
        assign(std::move(items));
        return *this;
    }

    const std::vector<T>& view() const noexcept { return items_ ? *items_ : empty_vector(); }
    operator const std::vector<T>&() const noexcept { return view(); }
    // The vector to change, made when there is none.
    std::vector<T>& edit()
    {
        if (!items_) items_ = std::make_unique<std::vector<T>>();
        return *items_;
    }

    bool empty() const noexcept { return view().empty(); }
    std::size_t size() const noexcept { return view().size(); }
    std::size_t capacity() const noexcept { return view().capacity(); }
    const_iterator begin() const noexcept { return view().begin(); }
    const_iterator end() const noexcept { return view().end(); }
    iterator begin() { return items_ ? items_->begin() : iterator(); }
    iterator end() { return items_ ? items_->end() : iterator(); }
    const T& operator[](std::size_t i) const { return view()[i]; }
    T& operator[](std::size_t i) { return (*items_)[i]; }
    const T& front() const { return view().front(); }
    const T& back() const { return view().back(); }
    T& front() { return items_->front(); }
    T& back() { return items_->back(); }

    void push_back(const T& item) { edit().push_back(item); }
    void push_back(T&& item) { edit().push_back(std::move(item)); }
    void pop_back() { items_->pop_back(); }
    void clear() noexcept { items_.reset(); }
    // Drops the growth slack, and the vector itself when it is empty.
    void shrink_to_fit()
    {
        if (items_ && items_->empty()) items_.reset();
        if (items_) items_->shrink_to_fit();
    }

    friend bool operator==(const CompactVector& a, const CompactVector& b) { return a.view() == b.view(); }

private:
    static const std::vector<T>& empty_vector() noexcept
    {
        static const std::vector<T> empty;
        return empty;
    }

    // An empty list holds no vector at all.
    void assign(std::vector<T> items)
    {
        if (items.empty()) {
            items_.reset();
        } else {
            items_ = std::make_unique<std::vector<T>>(std::move(items));
        }
    }

    std::unique_ptr<std::vector<T>> items_;
};

}  // namespace lumra
