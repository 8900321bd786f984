// The typed form of notices. Each class that notifies declares, beside each id, what that
// notice's parameter carries:
//
//     static constexpr CNotice<1003, CAddressOf<int>> NotifyValueChanged{};  // the parameter id
//
// Senders write `Notify(NotifyValueChanged, id)`, handlers `info->As(CFxBlock::NotifyValueChanged)`;
// a payload of another type than the id declares does not compile. A CNotice converts to its
// id, so handlers still switch on `info->GetId()`. Underneath, CEventInfo keeps carrying
// {id, intptr_t}: the values that travel are those of the plain Notify.
#pragma once

#include <cstdint>
#include <type_traits>

// The parameter is the address of a T that the sender holds while the notice runs; handlers
// get a pointer to it (NULL when a sender passed 0).
template <typename T>
struct CAddressOf
{
};

// One notice: its id and what its parameter carries. Payload is
//   void          nothing (the parameter is 0);
//   an integral or enumeration type   the number itself;
//   a pointer type                    the pointer;
//   CAddressOf<T>                     the address of a T.
template <int Id, typename Payload = void>
struct CNotice
{
    static constexpr int kId = Id;
    using PayloadType = Payload;
    constexpr operator int() const { return Id; }
};

// A source whose notices all carry the same kind of parameter while the id itself is data: a
// reply's length, a block's event id.
template <typename Payload>
struct CNoticeFamily
{
    using PayloadType = Payload;
};

namespace NoticeTravel
{
// How one payload kind becomes the parameter and back.
template <typename P>
struct Kind
{
    static_assert(std::is_integral_v<P> || std::is_enum_v<P>,
                  "a notice carries nothing, a number, a pointer or CAddressOf<T>");
    using Value = P;    // what a sender passes
    using Result = P;   // what a handler gets
    static intptr_t Pack(P value) { return static_cast<intptr_t>(value); }
    static P Unpack(intptr_t param) { return static_cast<P>(param); }
    // The type itself, or a named constant of an unscoped enumeration (status codes and the like).
    template <typename A>
    static constexpr bool kAccepts =
        std::is_same_v<std::remove_cvref_t<A>, P> ||
        (std::is_enum_v<std::remove_cvref_t<A>> && std::is_convertible_v<std::remove_cvref_t<A>, P>);
};

template <typename T>
struct Kind<T*>
{
    using Value = T*;
    using Result = T*;
    static intptr_t Pack(T* value) { return reinterpret_cast<intptr_t>(value); }
    static T* Unpack(intptr_t param) { return reinterpret_cast<T*>(param); }
    template <typename A>
    static constexpr bool kAccepts =
        (std::is_pointer_v<std::remove_cvref_t<A>> || std::is_null_pointer_v<std::remove_cvref_t<A>>) &&
        std::is_convertible_v<A, T*>;
};

template <typename T>
struct Kind<CAddressOf<T>>
{
    using Value = const T&;
    using Result = const T*;
    static intptr_t Pack(const T& value) { return reinterpret_cast<intptr_t>(&value); }
    static const T* Unpack(intptr_t param) { return reinterpret_cast<const T*>(param); }
    template <typename A>
    static constexpr bool kAccepts = std::is_same_v<std::remove_cvref_t<A>, T>;
};

template <typename P, typename A>
intptr_t Pack(A&& payload)
{
    static_assert(!std::is_void_v<P>, "this notice carries no payload");
    if constexpr (!std::is_void_v<P>) {
        static_assert(Kind<P>::template kAccepts<A>, "this notice carries another payload type");
        return Kind<P>::Pack(payload);
    }
    return 0;
}

template <typename P>
constexpr void CheckEmpty()
{
    static_assert(std::is_void_v<P>, "this notice carries a payload: pass it");
}

template <typename P>
using Result = typename Kind<P>::Result;
} // namespace NoticeTravel
