/*
 * Lets one type carry either a fixed value or a getter. Set stores a value and drops the getter,
 * while Bind stores a getter, and the Create functions all go through Bind. Get refreshes the
 * stored value from a bound getter, then returns a reference to it.
 */
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

#include <type_traits>
#include <utility>

// A value or a getter. A bound attribute calls its getter each time it is read, never before, so a
// widget shows what its owner holds at the moment of drawing.
template <typename ObjectType>
class TAttribute
{
public:
	using FGetter = TDelegate<ObjectType()>;

	TAttribute() = default;
	TAttribute(const ObjectType& InValue) : Value(InValue), bIsSet(true) {}
	TAttribute(ObjectType&& InValue) : Value(MoveTemp(InValue)), bIsSet(true) {}
	// The last two conditions keep this template from taking over copies of the attribute and the
	// plain value constructors. TAttribute<float> given the int 3 comes here and stores 3.0f.
	template <typename OtherType, std::enable_if_t<std::is_constructible_v<ObjectType, OtherType&&> && !std::is_same_v<std::decay_t<OtherType>, TAttribute> && !std::is_same_v<std::decay_t<OtherType>, ObjectType>, int> = 0>
	TAttribute(OtherType&& InValue) : Value(std::forward<OtherType>(InValue)), bIsSet(true)
	{
	}

	[[nodiscard]] static TAttribute Create(const FGetter& InGetter)
	{
		TAttribute Result;
		Result.Bind(InGetter);
		return Result;
	}
	template <typename FunctorType>
	[[nodiscard]] static TAttribute CreateLambda(FunctorType&& Functor)
	{
		return Create(FGetter::CreateLambda(std::forward<FunctorType>(Functor)));
	}
	template <typename UserClass, typename MethodType>
	[[nodiscard]] static TAttribute CreateRaw(UserClass* Object, MethodType Method)
	{
		return Create(FGetter::CreateRaw(Object, Method));
	}
	template <typename UserClass, typename MethodType>
	[[nodiscard]] static TAttribute CreateSP(UserClass* Object, MethodType Method)
	{
		return Create(FGetter::CreateSP(Object, Method));
	}
	template <typename UserClass, ESPMode Mode, typename MethodType>
	[[nodiscard]] static TAttribute CreateSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method)
	{
		return Create(FGetter::CreateSP(Object, Method));
	}

	void Set(const ObjectType& InValue)
	{
		// Without this, the next Get would overwrite the new value with the old getter's answer.
		Getter.Unbind();
		Value = InValue;
		bIsSet = true;
	}
	void Bind(const FGetter& InGetter)
	{
		Getter = InGetter;
		bIsSet = true;
	}
	void BindLambda(TFunction<ObjectType()> Functor) { Bind(FGetter::CreateLambda(MoveTemp(Functor))); }

	// The value: the getter's answer when bound (evaluated now), else the stored value.
	const ObjectType& Get() const
	{
		if (Getter.IsBound())
		{
			Value = Getter.Execute();
		}
		return Value;
	}
	// Returns a copy, while the other Get returns a reference that a later read can change.
	ObjectType Get(const ObjectType& DefaultValue) const { return bIsSet ? Get() : DefaultValue; }

	bool IsSet() const { return bIsSet; }
	bool IsBound() const { return Getter.IsBound(); }
	const FGetter& GetBinding() const { return Getter; }

private:
	// Mutable because the const Get writes here; if the getter stops being bound, its last answer
	// remains.
	mutable ObjectType Value = ObjectType();
	bool bIsSet = false;
	FGetter Getter;
};

// T is not deduced from a bare lambda, so name it or pass a TFunction.
template <typename T>
TAttribute<T> MakeAttributeLambda(TFunction<T()> Functor)
{
	return TAttribute<T>::CreateLambda(MoveTemp(Functor));
}
