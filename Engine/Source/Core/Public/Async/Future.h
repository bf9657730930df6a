/*
 * Passes one value from the code that produces it to the code that waits for it, across threads. A
 * promise and its future share one heap-allocated state, in which the presence of a result,
 * guarded by a mutex, is the sole mark of completion. Setting the result wakes the waiters and
 * then runs the continuation, if one was stored. The consuming side either blocks for the result
 * or hands over a continuation, which yields a new future so that steps can be chained.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Timespan.h"
#include "Templates/Function.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace UE::Core::Private
{
	// std::optional cannot hold void, so a void result is stored as this empty type and its
	// presence alone marks completion.
	struct FVoidResult
	{
	};

	template <typename ResultType>
	using TStoredResult = std::conditional_t<std::is_void_v<ResultType>, FVoidResult, ResultType>;

	template <typename ResultType>
	class TFutureState
	{
	public:
		bool IsComplete() const
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Result.has_value();
		}

		void Wait() const
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			// The predicate covers both a result set before the wait began and a spurious wake-up.
			Condition.wait(Lock, [this] { return Result.has_value(); });
		}

		bool WaitFor(const FTimespan& Duration) const
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			// A tick is a tenth of a microsecond: 25 ticks wait 2 microseconds, and a zero or
			// negative duration only tests for the result.
			const int64 Micro = Duration.GetTicks() <= 0 ? 0 : Duration.GetTicks() / 10;
			return Condition.wait_for(Lock, std::chrono::microseconds(Micro), [this] { return Result.has_value(); });
		}

		template <typename... ArgTypes>
		void EmplaceResult(ArgTypes&&... Args)
		{
			TUniqueFunction<void()> Continuation;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				checkf(!Result.has_value(), TEXT("A promise may only be fulfilled once"));
				Result.emplace(std::forward<ArgTypes>(Args)...);
				// Taken out under the lock but called after its release: the continuation from
				// Next calls GetResult, which locks this same mutex and would deadlock. Moving it
				// out also breaks the cycle of a state that stores a closure owning that state.
				Continuation = MoveTemp(Then);
			}
			Condition.notify_all();
			if (Continuation)
			{
				Continuation();
			}
		}

		TStoredResult<ResultType>& GetResult()
		{
			Wait();
			return *Result;
		}

		// Runs Continuation when the result is set (at once when it already is).
		void SetContinuation(TUniqueFunction<void()> Continuation)
		{
			{
				// Test and store share one lock, so a result cannot arrive between them and leave
				// the continuation uncalled.
				std::lock_guard<std::mutex> Lock(Mutex);
				if (!Result.has_value())
				{
					Then = MoveTemp(Continuation);
					return;
				}
			}
			Continuation();
		}

	private:
		mutable std::mutex Mutex;
		mutable std::condition_variable Condition;
		std::optional<TStoredResult<ResultType>> Result;
		TUniqueFunction<void()> Then;
	};
}

template <typename ResultType>
class TPromise;

// The result of an asynchronous call. Get waits for the result; Consume moves it out and leaves
// the future invalid.
template <typename ResultType>
class TFuture
{
	using FState = UE::Core::Private::TFutureState<ResultType>;

public:
	TFuture() = default;
	explicit TFuture(std::shared_ptr<FState> InState) : State(MoveTemp(InState)) {}
	TFuture(TFuture&&) = default;
	TFuture& operator=(TFuture&&) = default;
	TFuture(const TFuture&) = delete;
	TFuture& operator=(const TFuture&) = delete;

	bool IsValid() const { return State != nullptr; }
	bool IsReady() const { return State && State->IsComplete(); }

	void Wait() const
	{
		checkf(IsValid(), TEXT("Wait may only be called on a valid future"));
		State->Wait();
	}
	// True when the result arrived within the time (real time).
	bool WaitFor(const FTimespan& Duration) const
	{
		checkf(IsValid(), TEXT("WaitFor may only be called on a valid future"));
		return State->WaitFor(Duration);
	}

	// The reference returned for a non-void result points into the shared state and must not be
	// used after that state is released.
	decltype(auto) Get() const
	{
		checkf(IsValid(), TEXT("Get may only be called on a valid future"));
		if constexpr (std::is_void_v<ResultType>)
		{
			State->Wait();
		}
		else
		{
			return static_cast<const ResultType&>(State->GetResult());
		}
	}

	ResultType Consume()
	{
		checkf(IsValid(), TEXT("Consume may only be called on a valid future"));
		// Invalidates this future at once, while Local keeps the state alive until the result has
		// been moved out.
		std::shared_ptr<FState> Local = MoveTemp(State);
		if constexpr (std::is_void_v<ResultType>)
		{
			Local->Wait();
		}
		else
		{
			return MoveTemp(Local->GetResult());
		}
	}

	void Reset() { State.reset(); }

	// Calls Continuation with this future once the result is set; the continuation runs on the
	// thread that sets the result (or at once when it is already set).
	template <typename FuncType>
	auto Next(FuncType&& Continuation) -> TFuture<decltype(Continuation(std::declval<ResultType>()))>
	{
		using NextType = decltype(Continuation(std::declval<ResultType>()));
		checkf(IsValid(), TEXT("Next may only be called on a valid future"));
		auto NextState = std::make_shared<UE::Core::Private::TFutureState<NextType>>();
		// This future becomes invalid here; the closure below keeps the state alive instead.
		std::shared_ptr<FState> Local = MoveTemp(State);
		Local->SetContinuation([Local, NextState, Func = std::forward<FuncType>(Continuation)]() mutable
			{
				if constexpr (std::is_void_v<NextType>)
				{
					Func(MoveTemp(Local->GetResult()));
					NextState->EmplaceResult();
				}
				else
				{
					NextState->EmplaceResult(Func(MoveTemp(Local->GetResult())));
				}
			});
		return TFuture<NextType>(NextState);
	}

private:
	std::shared_ptr<FState> State;
};

template <typename ResultType>
class TPromise
{
	using FState = UE::Core::Private::TFutureState<ResultType>;

public:
	TPromise() : State(std::make_shared<FState>()) {}
	TPromise(TPromise&&) = default;
	TPromise& operator=(TPromise&&) = default;

	// May be called once.
	TFuture<ResultType> GetFuture()
	{
		checkf(!bFutureRetrieved, TEXT("GetFuture may only be called once per promise"));
		bFutureRetrieved = true;
		return TFuture<ResultType>(State);
	}

	template <typename... ArgTypes>
	void EmplaceValue(ArgTypes&&... Args)
	{
		State->EmplaceResult(std::forward<ArgTypes>(Args)...);
	}
	// R makes the condition depend on the method's own template parameter, so a void result drops
	// this overload instead of failing the whole class.
	template <typename R = ResultType, typename = std::enable_if_t<!std::is_void_v<R>>>
	void SetValue(const R& Value)
	{
		State->EmplaceResult(Value);
	}
	template <typename R = ResultType, typename = std::enable_if_t<!std::is_void_v<R>>>
	void SetValue(R&& Value)
	{
		State->EmplaceResult(MoveTemp(Value));
	}
	template <typename R = ResultType, typename = std::enable_if_t<std::is_void_v<R>>>
	void SetValue()
	{
		State->EmplaceResult();
	}

private:
	std::shared_ptr<FState> State;
	bool bFutureRetrieved = false;
};
