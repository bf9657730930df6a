#pragma once

#include "HAL/Platform.h"
#include "Misc/PrintfArgs.h"

// check/verify/ensure. A failed check calls the assert handler, which may not return normally: the
// default one prints the failure and aborts; a logging layer may record a fatal error and unwind.
// If a handler returns, the process aborts. A failed ensure calls the ensure handler (default:
// print) once per call site for ensure/ensureMsgf and every time for ensureAlways.

enum class EAssertKind : uint8
{
	Check,
	Ensure
};

struct FAssertInfo
{
	EAssertKind Kind;
	const ANSICHAR* Expression;
	const ANSICHAR* File;
	int32 Line;
	// The formatted message; empty when the macro had none.
	const TCHAR* Message;
};

struct CORE_API FDebug
{
	typedef void (*FAssertHandler)(const FAssertInfo& Info);

	// Replace the handler; returns the previous one. nullptr restores the default.
	static FAssertHandler SetAssertHandler(FAssertHandler Handler);
	static FAssertHandler SetEnsureHandler(FAssertHandler Handler);

	// Formats the message the way check and ensure failures print it.
	static void FormatFailure(const FAssertInfo& Info, class FString& OutText);

	template <typename... Types>
	[[noreturn]] static FORCENOINLINE void AssertFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, Types... Args)
	{
		const UE::Core::Private::FPrintfArg ArgArray[] = {UE::Core::Private::MakePrintfArg(Args)..., {}};
		AssertFailedImpl(Expr, File, Line, Format, ArgArray, sizeof...(Args));
	}
	[[noreturn]] static FORCENOINLINE void AssertFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line)
	{
		AssertFailedImpl(Expr, File, Line, nullptr, nullptr, 0);
	}

	// Returns false so that ensure() evaluates to the failed condition.
	template <typename... Types>
	static FORCENOINLINE bool EnsureFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, Types... Args)
	{
		const UE::Core::Private::FPrintfArg ArgArray[] = {UE::Core::Private::MakePrintfArg(Args)..., {}};
		EnsureFailedImpl(Expr, File, Line, Format, ArgArray, sizeof...(Args));
		return false;
	}
	static FORCENOINLINE bool EnsureFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line)
	{
		EnsureFailedImpl(Expr, File, Line, nullptr, nullptr, 0);
		return false;
	}

private:
	[[noreturn]] static void AssertFailedImpl(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, const UE::Core::Private::FPrintfArg* Args, int32 NumArgs);
	static void EnsureFailedImpl(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, const UE::Core::Private::FPrintfArg* Args, int32 NumArgs);
};

// Installs an assert handler for a scope (nullptr: the default one) and restores the previous one.
struct FScopedAssertHandler
{
	explicit FScopedAssertHandler(FDebug::FAssertHandler Handler)
		: Previous(FDebug::SetAssertHandler(Handler))
	{
	}
	~FScopedAssertHandler()
	{
		FDebug::SetAssertHandler(Previous);
	}
	FScopedAssertHandler(const FScopedAssertHandler&) = delete;
	FScopedAssertHandler& operator=(const FScopedAssertHandler&) = delete;

private:
	FDebug::FAssertHandler Previous;
};

#define UE_CHECK_IMPL(Expr) \
	do { if (UNLIKELY(!(Expr))) { FDebug::AssertFailed(#Expr, __FILE__, __LINE__); } } while (false)
#define UE_CHECKF_IMPL(Expr, Format, ...) \
	do { if (UNLIKELY(!(Expr))) { FDebug::AssertFailed(#Expr, __FILE__, __LINE__, Format, ##__VA_ARGS__); } } while (false)

#if DO_CHECK
#define check(Expr) UE_CHECK_IMPL(Expr)
#define checkf(Expr, Format, ...) UE_CHECKF_IMPL(Expr, Format, ##__VA_ARGS__)
#define verify(Expr) UE_CHECK_IMPL(Expr)
#define verifyf(Expr, Format, ...) UE_CHECKF_IMPL(Expr, Format, ##__VA_ARGS__)
#define checkCode(Code) do { Code; } while (false)
#define checkNoEntry() FDebug::AssertFailed("Enclosing block should never be called", __FILE__, __LINE__)
#define checkNoReentry() do { static bool bBeenHere = false; checkf(!bBeenHere, TEXT("Enclosing block was called more than once")); bBeenHere = true; } while (false)
#define unimplemented() FDebug::AssertFailed("Unimplemented function called", __FILE__, __LINE__)
#else
#define check(Expr) do { } while (false)
#define checkf(Expr, Format, ...) do { } while (false)
#define verify(Expr) do { if (!(Expr)) { } } while (false)
#define verifyf(Expr, Format, ...) do { if (!(Expr)) { } } while (false)
#define checkCode(Code) do { } while (false)
#define checkNoEntry() do { } while (false)
#define checkNoReentry() do { } while (false)
#define unimplemented() do { } while (false)
#endif

#if DO_GUARD_SLOW
#define checkSlow(Expr) UE_CHECK_IMPL(Expr)
#define checkfSlow(Expr, Format, ...) UE_CHECKF_IMPL(Expr, Format, ##__VA_ARGS__)
#define verifySlow(Expr) UE_CHECK_IMPL(Expr)
#else
#define checkSlow(Expr) do { } while (false)
#define checkfSlow(Expr, Format, ...) do { } while (false)
#define verifySlow(Expr) do { if (!(Expr)) { } } while (false)
#endif

// ensure evaluates to its condition; the handler runs on failure (once per call site).
#define UE_ENSURE_IMPL(bAlways, Expr, ...) \
	(LIKELY(!!(Expr)) || [&]() -> bool { \
		static bool bExecuted = false; \
		if (bAlways || !bExecuted) { bExecuted = true; return FDebug::EnsureFailed(#Expr, __FILE__, __LINE__, ##__VA_ARGS__); } \
		return false; }())

#define ensure(Expr) UE_ENSURE_IMPL(false, Expr)
#define ensureMsgf(Expr, Format, ...) UE_ENSURE_IMPL(false, Expr, Format, ##__VA_ARGS__)
#define ensureAlways(Expr) UE_ENSURE_IMPL(true, Expr)
#define ensureAlwaysMsgf(Expr, Format, ...) UE_ENSURE_IMPL(true, Expr, Format, ##__VA_ARGS__)
