/*
 * Keeps a value that may be absent inside the object itself, as raw aligned bytes beside a flag
 * that says whether an object lives there. Constructors and assignments that supply a value go
 * through Emplace, which builds the new value before Reset destroys the old one. Assigning from an
 * unset optional or NullOpt, and destruction, go straight to Reset.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <new>
#include <type_traits>

struct FNullOpt
{
	// The int parameter leaves FNullOpt without a default constructor, so empty braces cannot turn
	// into one.
	explicit constexpr FNullOpt(int) {}
};
inline constexpr FNullOpt NullOpt{0};

// An optional value. Reading an unset optional is a failed check.
template <typename OptionalType>
struct TOptional
{
public:
	typedef OptionalType ElementType;

	TOptional()
		: bIsSet(false)
	{
	}
	TOptional(FNullOpt)
		: bIsSet(false)
	{
	}
	TOptional(const OptionalType& InValue)
		: bIsSet(false)
	{
		Emplace(InValue);
	}
	TOptional(OptionalType&& InValue)
		: bIsSet(false)
	{
		Emplace(MoveTempIfPossible(InValue));
	}
	template <typename... ArgTypes>
	explicit TOptional(EInPlace, ArgTypes&&... Args)
		: bIsSet(false)
	{
		Emplace(Forward<ArgTypes>(Args)...);
	}
	TOptional(const TOptional& Other)
		: bIsSet(false)
	{
		if (Other.bIsSet)
		{
			Emplace(Other.GetValue());
		}
	}
	TOptional(TOptional&& Other)
		: bIsSet(false)
	{
		if (Other.bIsSet)
		{
			// The source stays set and holds a moved-from value; it does not become unset.
			Emplace(MoveTemp(Other.GetValue()));
		}
	}
	~TOptional()
	{
		Reset();
	}

	TOptional& operator=(const TOptional& Other)
	{
		if (this != &Other)
		{
			if (Other.bIsSet)
			{
				Emplace(Other.GetValue());
			}
			else
			{
				Reset();
			}
		}
		return *this;
	}
	TOptional& operator=(TOptional&& Other)
	{
		if (this != &Other)
		{
			if (Other.bIsSet)
			{
				Emplace(MoveTemp(Other.GetValue()));
			}
			else
			{
				Reset();
			}
		}
		return *this;
	}
	TOptional& operator=(const OptionalType& InValue)
	{
		// Assigning the contained value back to its own optional leaves it alone instead of
		// rebuilding it.
		if (&InValue != GetPtr())
		{
			Emplace(InValue);
		}
		return *this;
	}
	TOptional& operator=(OptionalType&& InValue)
	{
		if (&InValue != GetPtr())
		{
			Emplace(MoveTempIfPossible(InValue));
		}
		return *this;
	}
	TOptional& operator=(FNullOpt)
	{
		Reset();
		return *this;
	}

	void Reset()
	{
		if (bIsSet)
		{
			// Cleared before the destructor runs, so a destructor that reaches this optional again
			// finds it unset and cannot destroy the value twice.
			bIsSet = false;
			GetPtr()->~OptionalType();
		}
	}

	// The value is built in a temporary and then moved in, so OptionalType must be move- or
	// copy-constructible even for in-place construction.
	template <typename... ArgTypes>
	OptionalType& Emplace(ArgTypes&&... Args)
	{
		// Build first: the arguments may refer to the current value.
		OptionalType Temp(Forward<ArgTypes>(Args)...);
		Reset();
		OptionalType* Result = new (&Storage) OptionalType(MoveTemp(Temp));
		// Set only once the object exists; if its constructor throws, the optional is left unset
		// with nothing to destroy.
		bIsSet = true;
		return *Result;
	}

	FORCEINLINE bool IsSet() const { return bIsSet; }
	FORCEINLINE explicit operator bool() const { return bIsSet; }

	OptionalType& GetValue()
	{
		checkf(bIsSet, TEXT("It is an error to call GetValue() on an unset TOptional. Please either check IsSet() or use Get(DefaultValue) instead."));
		return *GetPtr();
	}
	const OptionalType& GetValue() const
	{
		checkf(bIsSet, TEXT("It is an error to call GetValue() on an unset TOptional. Please either check IsSet() or use Get(DefaultValue) instead."));
		return *GetPtr();
	}

	OptionalType* operator->() { return &GetValue(); }
	const OptionalType* operator->() const { return &GetValue(); }
	OptionalType& operator*() { return GetValue(); }
	const OptionalType& operator*() const { return GetValue(); }

	// Returns a reference to DefaultValue itself when unset, so a temporary default must not be
	// referred to after the full expression ends.
	const OptionalType& Get(const OptionalType& DefaultValue) const { return bIsSet ? *GetPtr() : DefaultValue; }
	OptionalType* GetPtrOrNull() { return bIsSet ? GetPtr() : nullptr; }
	const OptionalType* GetPtrOrNull() const { return bIsSet ? GetPtr() : nullptr; }

	friend bool operator==(const TOptional& Lhs, const TOptional& Rhs)
	{
		if (Lhs.bIsSet != Rhs.bIsSet)
		{
			return false;
		}
		// The flags are equal here: two unset optionals match without reading storage, two set
		// ones compare by value.
		return !Lhs.bIsSet || *Lhs.GetPtr() == *Rhs.GetPtr();
	}
	friend bool operator!=(const TOptional& Lhs, const TOptional& Rhs) { return !(Lhs == Rhs); }

	friend uint32 GetTypeHash(const TOptional& Optional) { return Optional.bIsSet ? GetTypeHash(*Optional.GetPtr()) : 0; }

private:
	// Does not test bIsSet. The launder call is needed to reach an object made by placement new in
	// a byte array.
	OptionalType* GetPtr() { return std::launder(reinterpret_cast<OptionalType*>(&Storage)); }
	const OptionalType* GetPtr() const { return std::launder(reinterpret_cast<const OptionalType*>(&Storage)); }

	alignas(OptionalType) unsigned char Storage[sizeof(OptionalType)];
	bool bIsSet;
};

// Decay drops references and const, so a const int variable gives a TOptional<int> holding a copy.
template <typename T>
FORCEINLINE TOptional<std::decay_t<T>> MakeOptional(T&& Value)
{
	return TOptional<std::decay_t<T>>(Forward<T>(Value));
}
