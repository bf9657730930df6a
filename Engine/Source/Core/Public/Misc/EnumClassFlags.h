/*
 * Lets an enum class act as a set of bits by casting each operand to its underlying integer type,
 * combining there and casting back. The operator macro is used once per enum, at namespace scope
 * after the enum is defined. The function templates do their own casts, so they work on an enum
 * that never used the macro.
 */
#pragma once

#include <type_traits>

// Bitwise operators for an enum class used as a set of flags.
#define ENUM_CLASS_FLAGS(Enum) \
	[[maybe_unused]] inline constexpr Enum& operator|=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs | (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr Enum& operator&=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs & (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr Enum& operator^=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs ^ (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr Enum operator|(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs | (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr Enum operator&(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs & (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr Enum operator^(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs ^ (std::underlying_type_t<Enum>)Rhs); } \
	[[maybe_unused]] inline constexpr bool operator!(Enum E) { return !(std::underlying_type_t<Enum>)E; } \
	[[maybe_unused]] inline constexpr Enum operator~(Enum E) { return (Enum)~(std::underlying_type_t<Enum>)E; }

// Goes inside a class that nests the enum, so the operators can be used within that class;
// ENUM_CLASS_FLAGS with the qualified name then supplies the bodies after it. Both lists must
// agree, constexpr included.
#define FRIEND_ENUM_CLASS_FLAGS(Enum) \
	friend constexpr Enum& operator|=(Enum& Lhs, Enum Rhs); \
	friend constexpr Enum& operator&=(Enum& Lhs, Enum Rhs); \
	friend constexpr Enum& operator^=(Enum& Lhs, Enum Rhs); \
	friend constexpr Enum operator|(Enum Lhs, Enum Rhs); \
	friend constexpr Enum operator&(Enum Lhs, Enum Rhs); \
	friend constexpr Enum operator^(Enum Lhs, Enum Rhs); \
	friend constexpr bool operator!(Enum E); \
	friend constexpr Enum operator~(Enum E);

template <typename Enum>
constexpr bool EnumHasAllFlags(Enum Flags, Enum Contains)
{
	using Underlying = std::underlying_type_t<Enum>;
	// Comparing with Contains demands every bit: 0b101 against 0b110 leaves 0b100, so the result
	// is false. A zero Contains gives true.
	return ((Underlying)Flags & (Underlying)Contains) == (Underlying)Contains;
}

template <typename Enum>
constexpr bool EnumHasAnyFlags(Enum Flags, Enum Contains)
{
	using Underlying = std::underlying_type_t<Enum>;
	// One shared bit is enough, so 0b101 against 0b110 gives true. A zero Contains gives false,
	// unlike in EnumHasAllFlags.
	return ((Underlying)Flags & (Underlying)Contains) != 0;
}

template <typename Enum>
void EnumAddFlags(Enum& Flags, Enum FlagsToAdd)
{
	using Underlying = std::underlying_type_t<Enum>;
	Flags = (Enum)((Underlying)Flags | (Underlying)FlagsToAdd);
}

template <typename Enum>
void EnumRemoveFlags(Enum& Flags, Enum FlagsToRemove)
{
	using Underlying = std::underlying_type_t<Enum>;
	// Bits not set in Flags stay clear: removing 0b110 from 0b101 leaves 0b001.
	Flags = (Enum)((Underlying)Flags & ~(Underlying)FlagsToRemove);
}
