/*
 * Turns a signature into a named delegate type: each macro pastes its parameter types into a
 * function type such as void(int32, bool) and passes that to TDelegate, TMulticastDelegate or
 * TTSMulticastDelegate. The same five forms repeat for zero to nine parameters, so a change to one
 * form has to be made in all ten groups. Four of the forms are typedefs and the event form is a
 * new class. The type lands in the scope where the macro is used, be it a namespace or a class
 * body. The two simple types at the end are built with these macros and so must come after them.
 */
#pragma once

// Declaration macros for delegate types. Param types only: names are not part of a native
// delegate's signature.

#include "Delegates/Delegate.h"

// The expansion already ends in a semicolon, so the one usually written after the macro call is
// just an empty declaration. The name is an alias: two names declared with the same signature are
// one type, so functions cannot be overloaded on them.
#define DECLARE_DELEGATE(DelegateName) typedef TDelegate<void()> DelegateName;
// The return type goes first, ahead of the name. The multicast forms have no such variant, because
// a broadcast to several bindings has no single result to give back.
#define DECLARE_DELEGATE_RetVal(ReturnValueType, DelegateName) typedef TDelegate<ReturnValueType()> DelegateName;
#define DECLARE_MULTICAST_DELEGATE(DelegateName) typedef TMulticastDelegate<void()> DelegateName;
// Uses a different template from DECLARE_MULTICAST_DELEGATE, so the two give unrelated types even
// for the same signature.
#define DECLARE_TS_MULTICAST_DELEGATE(DelegateName) typedef TTSMulticastDelegate<void()> DelegateName;
// A class rather than an alias, so each event is its own type even when signatures match. The
// friend line lets OwningType use the non-public members of the event, inherited protected ones
// included. Friendship is not inherited, so classes derived from OwningType do not get that
// access. A backslash must be the last character on its line, or the macro ends there.
#define DECLARE_EVENT(OwningType, EventName) \
	class EventName : public TMulticastDelegate<void()> \
	{ \
		friend class OwningType; \
	};

// A type with a bare comma has to be given a typedef first: with TMap<int32, bool> as the
// parameter, the preprocessor sees three arguments where this macro takes two.
#define DECLARE_DELEGATE_OneParam(DelegateName, Param1Type) typedef TDelegate<void(Param1Type)> DelegateName;
// For example, (bool, FFilter, int32) becomes typedef TDelegate<bool(int32)> FFilter.
#define DECLARE_DELEGATE_RetVal_OneParam(ReturnValueType, DelegateName, Param1Type) typedef TDelegate<ReturnValueType(Param1Type)> DelegateName;
// The type is pasted as written, so const FString& and FString give two different delegate types.
// A const on a by-value parameter makes no difference, as the language drops it from the function
// type.
#define DECLARE_MULTICAST_DELEGATE_OneParam(DelegateName, Param1Type) typedef TMulticastDelegate<void(Param1Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_OneParam(DelegateName, Param1Type) typedef TTSMulticastDelegate<void(Param1Type)> DelegateName;
// OwningType must name a class, since friend class does not accept a typedef. An unqualified name
// not yet declared is taken as a class in the innermost enclosing namespace.
#define DECLARE_EVENT_OneParam(OwningType, EventName, Param1Type) \
	class EventName : public TMulticastDelegate<void(Param1Type)> \
	{ \
		friend class OwningType; \
	};

// Order is part of the signature: void(int32, bool) and void(bool, int32) are different types.
#define DECLARE_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) typedef TDelegate<void(Param1Type, Param2Type)> DelegateName;
// The suffix counts parameters only, so this form takes four arguments: the return type, the name
// and two parameter types.
#define DECLARE_DELEGATE_RetVal_TwoParams(ReturnValueType, DelegateName, Param1Type, Param2Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) typedef TMulticastDelegate<void(Param1Type, Param2Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type)> DelegateName;
// IModularFeatures declares its registration events with this form, giving classes derived from
// TMulticastDelegate<void(const FName&, IModularFeature*)> with that interface as their friend.
#define DECLARE_EVENT_TwoParams(OwningType, EventName, Param1Type, Param2Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type)> \
	{ \
		friend class OwningType; \
	};

// Macros cannot be overloaded by argument count, hence one set per count. The suffix must match
// the number of types, or the preprocessor rejects the call.
#define DECLARE_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type)> DelegateName;
// With void as the return type this gives the same type as DECLARE_DELEGATE_ThreeParams.
#define DECLARE_DELEGATE_RetVal_ThreeParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type)> DelegateName;
// The class declares no constructors and does not inherit those of its base, so an event is made
// by default construction or from another event of its type.
#define DECLARE_EVENT_ThreeParams(OwningType, EventName, Param1Type, Param2Type, Param3Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type)> \
	{ \
		friend class OwningType; \
	};

// Parameter types need only be declared here, not complete, because a typedef names the template
// without instantiating it.
#define DECLARE_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_FourParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
// Deriving needs a complete base, so unlike the typedef forms this one instantiates
// TMulticastDelegate at the point of declaration.
#define DECLARE_EVENT_FourParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> \
	{ \
		friend class OwningType; \
	};

// A function type carries no default arguments, so a caller has to supply all five values.
#define DECLARE_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_FiveParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;
#define DECLARE_EVENT_FiveParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> \
	{ \
		friend class OwningType; \
	};

// Adding a parameter to an existing delegate means changing the suffix along with the list, and
// the new signature applies to whatever is bound to it.
#define DECLARE_DELEGATE_SixParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_SixParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_SixParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_SixParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)> DelegateName;
#define DECLARE_EVENT_SixParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)> \
	{ \
		friend class OwningType; \
	};

// The preprocessor does not check a macro body for misspelt parameter names; such a slip stays in
// the expansion and shows only where the macro is used.
#define DECLARE_DELEGATE_SevenParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_SevenParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_SevenParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_SevenParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)> DelegateName;
#define DECLARE_EVENT_SevenParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)> \
	{ \
		friend class OwningType; \
	};

#define DECLARE_DELEGATE_EightParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_EightParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_EightParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_EightParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)> DelegateName;
#define DECLARE_EVENT_EightParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)> \
	{ \
		friend class OwningType; \
	};

// Nine is the highest count offered. A longer signature needs its values grouped in a struct, or a
// further set of all five forms.
#define DECLARE_DELEGATE_NineParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type) typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_NineParams(ReturnValueType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type) typedef TDelegate<ReturnValueType(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_NineParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type) typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_NineParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type) typedef TTSMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)> DelegateName;
// The closing line has no backslash; one there would pull the FSimpleDelegate declaration below
// into this macro.
#define DECLARE_EVENT_NineParams(OwningType, EventName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type) \
	class EventName : public TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)> \
	{ \
		friend class OwningType; \
	};
// The same type as any other name made with DECLARE_DELEGATE, so the names are interchangeable.
DECLARE_DELEGATE(FSimpleDelegate);
// Classes made with DECLARE_EVENT derive publicly from this very type, so a reference to it can
// refer to such an event.
DECLARE_MULTICAST_DELEGATE(FSimpleMulticastDelegate);
