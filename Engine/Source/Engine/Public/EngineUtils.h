#pragma once

#include "CoreMinimal.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

// Iterates the actors of a world (every level, in level then spawn order) that are of the class,
// skipping actors that are being destroyed or are garbage. The list is taken when the iterator
// is made; actors destroyed while iterating are skipped when reached.
class ENGINE_API FActorIterator
{
public:
	explicit FActorIterator(const UWorld* InWorld, UClass* InClass = AActor::StaticClass());
	explicit operator bool() const { return Index < Actors.Num(); }
	bool operator!() const { return Index >= Actors.Num(); }
	AActor* operator*() const { return Actors[Index]; }
	AActor* operator->() const { return Actors[Index]; }
	FActorIterator& operator++()
	{
		++Index;
		SkipInvalid();
		return *this;
	}

private:
	void SkipInvalid();
	TArray<AActor*> Actors;
	int32 Index = 0;
};

template <typename T>
class TActorIterator : public FActorIterator
{
public:
	explicit TActorIterator(const UWorld* InWorld, TSubclassOf<T> InClass = T::StaticClass())
		: FActorIterator(InWorld, InClass.Get() ? InClass.Get() : T::StaticClass())
	{
	}
	T* operator*() const { return static_cast<T*>(FActorIterator::operator*()); }
	T* operator->() const { return static_cast<T*>(FActorIterator::operator->()); }
	TActorIterator& operator++()
	{
		FActorIterator::operator++();
		return *this;
	}
};

template <typename T>
class TActorRange
{
public:
	explicit TActorRange(const UWorld* InWorld, TSubclassOf<T> InClass = T::StaticClass())
	{
		for (TActorIterator<T> It(InWorld, InClass); It; ++It)
		{
			Actors.Add(*It);
		}
	}
	auto begin() const { return Actors.begin(); }
	auto end() const { return Actors.end(); }

private:
	TArray<T*> Actors;
};
