#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"

#include <cstddef>
#include <utility>

// One counter for the bindings of every hook slot in the process. A slot keeps the number of its
// latest binding, so the order in which a party bound several slots can be read back afterwards.
struct CORE_API FHookSlotSequence
{
	// The number of the most recent binding of any slot; 0 before the first.
	static uint64 GetLast();
	// Takes the next number (the first is 1).
	static uint64 Next();
};

// A single delegate that serves as a hook slot: the delegate itself, which also remembers when it
// was bound. Each bind, each assignment of a bound delegate and each restore of a copied slot is a
// new binding with a new number; unbinding clears it.
template <typename DelegateType>
class THookSlot : public DelegateType
{
public:
	THookSlot() = default;
	THookSlot(const THookSlot&) = default;

	THookSlot& operator=(const THookSlot& Other) { return Assign(Other); }
	THookSlot& operator=(const DelegateType& Other) { return Assign(Other); }
	THookSlot& operator=(std::nullptr_t)
	{
		Unbind();
		return *this;
	}

	template <typename... ArgTypes>
	void BindStatic(ArgTypes&&... Args)
	{
		DelegateType::BindStatic(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindLambda(ArgTypes&&... Args)
	{
		DelegateType::BindLambda(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindRaw(ArgTypes&&... Args)
	{
		DelegateType::BindRaw(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindSP(ArgTypes&&... Args)
	{
		DelegateType::BindSP(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindSPLambda(ArgTypes&&... Args)
	{
		DelegateType::BindSPLambda(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindUObject(ArgTypes&&... Args)
	{
		DelegateType::BindUObject(std::forward<ArgTypes>(Args)...);
		Stamp();
	}
	template <typename... ArgTypes>
	void BindWeakLambda(ArgTypes&&... Args)
	{
		DelegateType::BindWeakLambda(std::forward<ArgTypes>(Args)...);
		Stamp();
	}

	void Unbind()
	{
		DelegateType::Unbind();
		Sequence = 0;
	}

	// The number of the binding the slot holds; 0 while it holds none that can run.
	uint64 GetBindSequence() const { return DelegateType::IsBound() ? Sequence : 0; }

private:
	THookSlot& Assign(const DelegateType& Other)
	{
		DelegateType::operator=(Other);
		Sequence = DelegateType::IsBound() ? FHookSlotSequence::Next() : 0;
		return *this;
	}

	void Stamp() { Sequence = FHookSlotSequence::Next(); }

	uint64 Sequence = 0;
};
