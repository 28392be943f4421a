#pragma once

#include <cstddef>
#include <type_traits>

// Which window: the program numbers its windows with an enumeration of its own,
// from 0, and the kit only tells them apart. Window 0 is the program's home, its
// menu: closing it with nothing else on screen ends the program, and closing any
// other last window brings it back.
class WindowKey
{
public:
    template <typename Id>
    requires std::is_enum_v<Id>
    constexpr WindowKey(Id id) : index_(static_cast<std::size_t>(id)) // implicit: the program's ids are keys
    {
    }
    static constexpr WindowKey home() { return WindowKey(std::size_t{0}); }
    constexpr std::size_t index() const { return index_; }
    constexpr bool operator==(const WindowKey &) const = default;

private:
    constexpr explicit WindowKey(std::size_t index) : index_(index) {}
    std::size_t index_;
};
