/*
 * Turns one argument into a tagged union that a formatter can inspect at run time. MakePrintfArg
 * picks a branch at compile time from the argument's type, then fills Kind and the union member
 * that goes with it. A type that fits no branch stops the build.
 */
#pragma once

#include "HAL/Platform.h"

#include <type_traits>

// Typed arguments for the printf-style formatters (FString::Printf, checkf, ...). Each argument
// keeps its kind, so a conversion that does not fit its argument is reported instead of reading
// the wrong bytes, and integers are narrowed or widened as the conversion's length asks.
namespace UE::Core::Private
{
	// Kind says which union member may be read. Strings are held by pointer, not copied, so the
	// text must outlive this object.
	struct FPrintfArg
	{
		enum class EKind : uint8
		{
			Signed,
			Unsigned,
			Double,
			TCharString,
			AnsiString,
			Utf8String,
			Pointer
		};

		EKind Kind;
		union
		{
			int64 Signed;
			uint64 Unsigned;
			double Double;
			const TCHAR* TCharString;
			const ANSICHAR* AnsiString;
			const UTF8CHAR* Utf8String;
			const void* Pointer;
		};
	};

	template <typename T>
	inline constexpr bool TIsPrintfString = false;

	// Taking T by value turns a string literal into a pointer and drops top-level const before the
	// type tests.
	template <typename T>
	FORCEINLINE FPrintfArg MakePrintfArg(T Value)
	{
		FPrintfArg Arg;
		if constexpr (std::is_enum_v<T>)
		{
			// Goes round again as the underlying type: a uint8 enum of value 3 ends as Unsigned 3.
			return MakePrintfArg(static_cast<std::underlying_type_t<T>>(Value));
		}
		else if constexpr (std::is_same_v<T, bool>)
		{
			// Tested before the integral branches because bool is itself an unsigned integral type
			// and would be stored as Unsigned.
			Arg.Kind = FPrintfArg::EKind::Signed;
			Arg.Signed = Value ? 1 : 0;
		}
		else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
		{
			Arg.Kind = FPrintfArg::EKind::Signed;
			Arg.Signed = static_cast<int64>(Value);
		}
		else if constexpr (std::is_integral_v<T>)
		{
			Arg.Kind = FPrintfArg::EKind::Unsigned;
			Arg.Unsigned = static_cast<uint64>(Value);
		}
		else if constexpr (std::is_floating_point_v<T>)
		{
			Arg.Kind = FPrintfArg::EKind::Double;
			Arg.Double = static_cast<double>(Value);
		}
		else if constexpr (std::is_same_v<T, std::nullptr_t>)
		{
			Arg.Kind = FPrintfArg::EKind::Pointer;
			Arg.Pointer = nullptr;
		}
		else if constexpr (std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, TCHAR>)
		{
			// Character pointers must be tested before the general pointer branch, which would
			// record them as plain addresses. Removing const lets both mutable and const text
			// match.
			Arg.Kind = FPrintfArg::EKind::TCharString;
			Arg.TCharString = Value;
		}
		else if constexpr (std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, ANSICHAR>)
		{
			Arg.Kind = FPrintfArg::EKind::AnsiString;
			Arg.AnsiString = Value;
		}
		else if constexpr (std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, UTF8CHAR>)
		{
			Arg.Kind = FPrintfArg::EKind::Utf8String;
			Arg.Utf8String = Value;
		}
		else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>)
		{
			// Member pointers are let into this branch only to fail with this clearer message.
			static_assert(!std::is_member_pointer_v<T>, "Printf cannot format a member pointer");
			Arg.Kind = FPrintfArg::EKind::Pointer;
			Arg.Pointer = reinterpret_cast<const void*>(Value);
		}
		else
		{
			// The condition depends on T, so it fails only when an unsupported type selects this
			// branch.
			static_assert(sizeof(T) == 0, "Printf arguments are numbers, enums, pointers and C strings; pass *String for an FString and *Name.ToString() for an FName");
		}
		return Arg;
	}
}
