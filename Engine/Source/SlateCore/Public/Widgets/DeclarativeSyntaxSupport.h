/*
 * Turns an SNew expression into ordinary calls and generates the argument struct a widget
 * declares. The chained calls fill a temporary FArguments, then operator<<= passes it first to
 * SWidgetConstruct and next to Construct. The argument macros add an underscored field, which
 * Construct can read, and setters that return the arguments to keep the chain going.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SWidget.h"

#include <tuple>
#include <utility>

// SNew(WidgetType, RequiredArgs...) .Arg(...) [ Child ] makes a widget: the arguments are
// gathered in WidgetType::FArguments, then the widget is made, given its base arguments and
// constructed. SAssignNew also stores the new widget in a pointer.
template <typename WidgetType, typename... RequiredArgTypes>
class TSlateDecl
{
public:
	TSlateDecl(const char* InTypeName, RequiredArgTypes... InRequired)
		: Widget(MakeShared<WidgetType>()), TypeName(InTypeName), Required(std::move(InRequired)...)
	{
	}

	// Callable only on a temporary, as in SAssignNew. It fills the pointer before Construct runs,
	// so code called from Construct can already use it.
	template <typename PtrType>
	TSlateDecl&& Expose(PtrType& OutPointer) &&
	{
		OutPointer = Widget;
		return std::move(*this);
	}

	TSharedRef<WidgetType> operator<<=(const typename WidgetType::FArguments& Args) const
	{
		Widget->SWidgetConstruct(TypeName, Args);
		// Base arguments are set by now, so Construct can read or override them. Required
		// arguments follow Args in the order given to SNew.
		std::apply([this, &Args](const auto&... RequiredArgs) { Widget->Construct(Args, RequiredArgs...); }, Required);
		return Widget;
	}

private:
	TSharedRef<WidgetType> Widget;
	const char* TypeName;
	std::tuple<RequiredArgTypes...> Required;
};

// Decay makes the declaration hold copies, not references; a string literal is kept as a const
// char pointer.
template <typename WidgetType, typename... RequiredArgTypes>
TSlateDecl<WidgetType, std::decay_t<RequiredArgTypes>...> MakeTDecl(const char* InTypeName, RequiredArgTypes&&... Required)
{
	return TSlateDecl<WidgetType, std::decay_t<RequiredArgTypes>...>(InTypeName, std::forward<RequiredArgTypes>(Required)...);
}

// The <<= operator binds more loosely than dots, brackets and +, so the whole argument chain
// belongs to FArguments before it is applied.
#define SNew(WidgetType, ...) MakeTDecl<WidgetType>(#WidgetType, ##__VA_ARGS__) <<= typename WidgetType::FArguments()
#define SAssignNew(ExposeAs, WidgetType, ...) MakeTDecl<WidgetType>(#WidgetType, ##__VA_ARGS__).Expose(ExposeAs) <<= typename WidgetType::FArguments()

// Ends in an open constructor, so the widget adds its own initialisers and body before
// SLATE_END_ARGS closes the struct.
#define SLATE_BEGIN_ARGS(WidgetType) \
public: \
	struct FArguments : public TSlateBaseNamedArgs<FArguments> \
	{ \
		typedef FArguments WidgetArgsType; \
		FArguments()

#define SLATE_END_ARGS() \
	};

#define SLATE_ARGUMENT(ArgType, ArgName) \
	ArgType _##ArgName; \
	WidgetArgsType& ArgName(ArgType InArg) \
	{ \
		_##ArgName = InArg; \
		return *this; \
	}

// A plain value also fits the first setter, since TAttribute converts from it.
#define SLATE_ATTRIBUTE(AttrType, AttrName) \
	TAttribute<AttrType> _##AttrName; \
	WidgetArgsType& AttrName(const TAttribute<AttrType>& InAttribute) \
	{ \
		_##AttrName = InAttribute; \
		return *this; \
	} \
	template <typename UserClass, typename MethodType> \
	WidgetArgsType& AttrName(UserClass* InObject, MethodType InMethod) \
	{ \
		_##AttrName = TAttribute<AttrType>::CreateSP(InObject, InMethod); \
		return *this; \
	} \
	template <typename FunctorType> \
	WidgetArgsType& AttrName##_Lambda(FunctorType&& InFunctor) \
	{ \
		_##AttrName = TAttribute<AttrType>::CreateLambda(std::forward<FunctorType>(InFunctor)); \
		return *this; \
	}

// Extra Vars are bound into the delegate. The _Raw form does not track the object's lifetime, so
// the caller must keep it alive.
#define SLATE_EVENT(DelegateType, EventName) \
	DelegateType _##EventName; \
	WidgetArgsType& EventName(const DelegateType& InDelegate) \
	{ \
		_##EventName = InDelegate; \
		return *this; \
	} \
	template <typename UserClass, typename MethodType, typename... VarTypes> \
	WidgetArgsType& EventName(UserClass* InObject, MethodType InMethod, VarTypes... Vars) \
	{ \
		_##EventName = DelegateType::CreateSP(InObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename UserClass, typename MethodType, typename... VarTypes> \
	WidgetArgsType& EventName##_Raw(UserClass* InObject, MethodType InMethod, VarTypes... Vars) \
	{ \
		_##EventName = DelegateType::CreateRaw(InObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename FunctorType, typename... VarTypes> \
	WidgetArgsType& EventName##_Lambda(FunctorType&& InFunctor, VarTypes... Vars) \
	{ \
		_##EventName = DelegateType::CreateLambda(std::forward<FunctorType>(InFunctor), Vars...); \
		return *this; \
	}

// The proxy refers back to the arguments, so brackets after SlotName() store the child and return
// to the chain.
#define SLATE_NAMED_SLOT(DeclarationType, SlotName) \
	TSharedPtr<SWidget> _##SlotName; \
	struct F##SlotName##SlotProxy \
	{ \
		WidgetArgsType& Owner; \
		WidgetArgsType& operator[](const TSharedRef<SWidget>& InChild) const \
		{ \
			Owner._##SlotName = InChild; \
			return Owner; \
		} \
	}; \
	F##SlotName##SlotProxy SlotName() { return F##SlotName##SlotProxy{*this}; }

// Bare brackets and SlotName() brackets write the same field, so the last one wins.
#define SLATE_DEFAULT_SLOT(DeclarationType, SlotName) \
	SLATE_NAMED_SLOT(DeclarationType, SlotName) \
	WidgetArgsType& operator[](const TSharedRef<SWidget>& InChild) \
	{ \
		_##SlotName = InChild; \
		return *this; \
	}

// Panels take slots with "+ SVerticalBox::Slot() [ Child ]".
#define SLATE_SLOT_ARGUMENT(SlotArgsType, SlotsName) \
	TArray<SlotArgsType> _##SlotsName; \
	WidgetArgsType& operator+(const SlotArgsType& InSlot) \
	{ \
		_##SlotsName.Add(InSlot); \
		return *this; \
	}
