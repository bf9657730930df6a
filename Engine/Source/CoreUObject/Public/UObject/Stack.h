#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Script.h"
#include "UObject/UnrealType.h"

#include <type_traits>
#include <utility>

// The running state of one function call in the script VM.

// Where an out parameter of the running function lives (in the caller's variable or in the
// parameter block of ProcessEvent).
struct FOutParmRec
{
	FProperty* Property = nullptr;
	uint8* PropAddr = nullptr;
	FOutParmRec* NextOutParm = nullptr;
};

// What an expression's value must be where it goes: unchecked (the caller vouches for the
// buffer), one of the VM's own value kinds, or the type of a property.
enum class EScriptValueKind : uint8
{
	Unchecked,
	Bool,
	Int,
	Int64,
	Float,
	Double,
	Byte,
	Name,
	String,
	Object,
	Property,
	Struct,
	Array,
	Delegate,
};

struct FScriptValueType
{
	EScriptValueKind Kind = EScriptValueKind::Unchecked;
	// The property (Property), struct (Struct) or element property (Array) of the type.
	const FField* Property = nullptr;
	const UStruct* Struct = nullptr;
};

// A native entry's signature: the context object, the frame whose bytecode (or parameter block)
// holds the arguments, and where the return value goes (may be null).
#define RESULT_PARAM Z_Param__Result
#define RESULT_DECL void* const RESULT_PARAM
#define DECLARE_FUNCTION(func) static void func(UObject* Context, FFrame& Stack, RESULT_DECL)
#define DEFINE_FUNCTION(func) void func(UObject* Context, FFrame& Stack, RESULT_DECL)

class COREUOBJECT_API FFrame
{
public:
	// The function whose bytecode and locals this frame runs (the called function for a native
	// entry called through ProcessEvent).
	UFunction* Node = nullptr;
	UObject* Object = nullptr;
	// The next byte to run; null when the arguments come from a parameter block.
	uint8* Code = nullptr;
	uint8* Locals = nullptr;
	FProperty* MostRecentProperty = nullptr;
	uint8* MostRecentPropertyAddress = nullptr;
	FOutParmRec* OutParms = nullptr;
	FFrame* PreviousFrame = nullptr;
	// The native function being called from this frame's bytecode.
	UFunction* CurrentNativeFunction = nullptr;
	// The next parameter that StepCompiledIn reads when there is no bytecode.
	FField* PropertyChainForCompiledIn = nullptr;
	// Targets pushed by EX_PushExecutionFlow.
	TArray<CodeSkipSizeType> FlowStack;
	// Set by a script fault: the rest of the function is skipped.
	bool bAbortingExecution = false;
	// Jumps taken so far (a runaway loop is stopped).
	int32 NumJumps = 0;

	FFrame(UObject* InObject, UFunction* InNode, void* InLocals, FFrame* InPreviousFrame = nullptr, FField* InPropertyChainForCompiledIn = nullptr);
	FFrame(const FFrame&) = delete;
	FFrame& operator=(const FFrame&) = delete;

	// Runs the next expression with Context as self; its value goes to Result (may be null). The
	// value must match the type announced by StepAs just before (unchecked otherwise).
	void Step(UObject* Context, RESULT_DECL);
	// Step for a value that must have Type's type (or be of the given kind); a value of another
	// type aborts the function with a script warning instead of being written.
	void StepAs(UObject* Context, RESULT_DECL, const FProperty* Type);
	void StepAs(UObject* Context, RESULT_DECL, EScriptValueKind Kind);
	// Called by an expression before it writes its value: false (and the function aborted) when the
	// value does not match what the expression's caller expects.
	bool AcceptsResult(const FScriptValueType& Produced);
	// The expectation of the running expression (to pass on to an expression it runs in its place).
	const FScriptValueType& GetExpectedResult() const { return CurrentExpectation; }
	void ExpectNext(const FScriptValueType& Type) { PendingExpectation = Type; }
	// Reads the parameter Property of a parameter-block call: sets MostRecentPropertyAddress and
	// copies the value to Result (may be null).
	void StepExplicitProperty(RESULT_DECL, FProperty* Property);

	// The next argument of a native call, from bytecode or from the parameter block.
	template <typename TProperty>
	void StepCompiledIn(void* Result)
	{
		if (Code)
		{
			// Arguments of a native called from bytecode have the types of its parameters.
			const FProperty* Parameter = static_cast<const FProperty*>(PropertyChainForCompiledIn);
			if (Parameter)
			{
				PropertyChainForCompiledIn = Parameter->Next;
				StepAs(Object, Result, Parameter);
				return;
			}
			Step(Object, Result);
			return;
		}
		FProperty* Property = static_cast<FProperty*>(PropertyChainForCompiledIn);
		if (!Property)
		{
			Abort(TEXT("A native function read more parameters than it has"));
			return;
		}
		PropertyChainForCompiledIn = Property->Next;
		StepExplicitProperty(Result, Property);
	}

	// The next argument as a reference: the caller's variable when there is one, else the
	// temporary that received the value.
	template <typename TProperty, typename TNativeType>
	TNativeType& StepCompiledInRef(void* TemporaryBuffer)
	{
		MostRecentPropertyAddress = nullptr;
		MostRecentProperty = nullptr;
		StepCompiledIn<TProperty>(TemporaryBuffer);
		return MostRecentPropertyAddress ? *reinterpret_cast<TNativeType*>(MostRecentPropertyAddress) : *static_cast<TNativeType*>(TemporaryBuffer);
	}

	// Consumes the end-of-parameters marker of a call from bytecode (nothing for parameter blocks).
	void Finish();

	// Reads inline operands; a read past the end of the bytecode aborts the frame and gives zero.
	template <typename T>
	T Read()
	{
		T Value{};
		if (!Code || Code + sizeof(T) > CodeEnd)
		{
			Abort(TEXT("Script reached the end of its bytecode inside an expression"));
			return Value;
		}
		FMemory::Memcpy(&Value, Code, sizeof(T));
		Code += sizeof(T);
		return Value;
	}
	int32 ReadInt() { return Read<int32>(); }
	float ReadFloat() { return Read<float>(); }
	CodeSkipSizeType ReadCodeSkipCount() { return Read<CodeSkipSizeType>(); }
	FName ReadName() { return Read<FName>(); }
	UObject* ReadObject() { return reinterpret_cast<UObject*>(static_cast<UPTRINT>(Read<ScriptPointerType>())); }
	FField* ReadField() { return reinterpret_cast<FField*>(static_cast<UPTRINT>(Read<ScriptPointerType>())); }
	FProperty* ReadProperty() { return static_cast<FProperty*>(ReadField()); }

	// Whether another byte of bytecode is left.
	bool HasCode() const { return Code && Code < CodeEnd; }
	// Byte offset of Code inside the bytecode (INDEX_NONE without bytecode).
	int32 GetCodeOffset() const;
	// Moves to an offset inside the bytecode; an offset outside it aborts with a bad-jump warning.
	void JumpTo(CodeSkipSizeType Offset);
	// Reports a script warning for this frame and stops its function.
	void Abort(const TCHAR* Message);
	// Reports a script warning for this frame without stopping it.
	void Warn(const TCHAR* Message);
	// Skips the expressions up to and including the end-of-parameters marker (a call that cannot
	// run). False when the bytecode is malformed.
	bool SkipToEndOfParms();
	// Skips one expression without running it. False when the bytecode is malformed.
	bool SkipExpression();

	// "function /Path.Class:Func, offset 12" for messages.
	FString Describe() const;

	// Reports a script fault on LogScript (the innermost running frame named); see the free
	// function of the same name.
	static void KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, FName WarningId = FName());

	// The innermost running script frame of this thread (null when no script runs).
	static FFrame* GetTopFrame();

	uint8* CodeEnd = nullptr;
	uint8* CodeStart = nullptr;

private:
	FScriptValueType PendingExpectation;
	FScriptValueType CurrentExpectation;
	friend struct FScriptFrameScope;
	static FFrame*& TopFrame();
};

// Makes a frame the innermost running one for its lifetime.
struct COREUOBJECT_API FScriptFrameScope
{
	explicit FScriptFrameScope(FFrame& Frame)
		: Previous(FFrame::TopFrame())
	{
		FFrame::TopFrame() = &Frame;
	}
	~FScriptFrameScope() { FFrame::TopFrame() = Previous; }
	FScriptFrameScope(const FScriptFrameScope&) = delete;
	FScriptFrameScope& operator=(const FScriptFrameScope&) = delete;

private:
	FFrame* Previous;
};

// Parameter reading inside a native entry, in declaration order, then P_FINISH.
// The C++ value type of a simple property kind (FIntProperty gives int32).
template <typename TProperty>
using TPropertyCppType = std::decay_t<decltype(std::declval<const TProperty&>().GetPropertyValue(nullptr))>;

#define P_GET_PROPERTY(PropertyType, ParamName) \
	TPropertyCppType<PropertyType> ParamName{}; \
	Stack.StepCompiledIn<PropertyType>(&ParamName);
#define P_GET_PROPERTY_REF(PropertyType, ParamName) \
	TPropertyCppType<PropertyType> ParamName##Temp{}; \
	TPropertyCppType<PropertyType>& ParamName = Stack.StepCompiledInRef<PropertyType, TPropertyCppType<PropertyType>>(&ParamName##Temp);
#define P_GET_UBOOL(ParamName) \
	bool ParamName = false; \
	Stack.StepCompiledIn<FBoolProperty>(&ParamName);
#define P_GET_UBOOL_REF(ParamName) \
	bool ParamName##Temp = false; \
	bool& ParamName = Stack.StepCompiledInRef<FBoolProperty, bool>(&ParamName##Temp);
#define P_GET_OBJECT(ObjectType, ParamName) \
	ObjectType* ParamName = nullptr; \
	Stack.StepCompiledIn<FObjectPropertyBase>(&ParamName);
#define P_GET_OBJECT_REF(ObjectType, ParamName) \
	ObjectType* ParamName##Temp = nullptr; \
	ObjectType*& ParamName = Stack.StepCompiledInRef<FObjectPropertyBase, ObjectType*>(&ParamName##Temp);
// Any other value type (structs, strings, names, containers, enums): default constructed, then
// assigned.
#define P_GET_STRUCT(StructType, ParamName) \
	StructType ParamName{}; \
	Stack.StepCompiledIn<FStructProperty>(&ParamName);
#define P_GET_STRUCT_REF(StructType, ParamName) \
	StructType ParamName##Temp{}; \
	StructType& ParamName = Stack.StepCompiledInRef<FStructProperty, StructType>(&ParamName##Temp);
#define P_GET_TARRAY(ElementType, ParamName) \
	TArray<ElementType> ParamName; \
	Stack.StepCompiledIn<FArrayProperty>(&ParamName);
#define P_GET_TARRAY_REF(ElementType, ParamName) \
	TArray<ElementType> ParamName##Temp; \
	TArray<ElementType>& ParamName = Stack.StepCompiledInRef<FArrayProperty, TArray<ElementType>>(&ParamName##Temp);
#define P_GET_ENUM(EnumType, ParamName) \
	EnumType ParamName{}; \
	Stack.StepCompiledIn<FEnumProperty>(&ParamName);
#define P_GET_ENUM_REF(EnumType, ParamName) \
	EnumType ParamName##Temp{}; \
	EnumType& ParamName = Stack.StepCompiledInRef<FEnumProperty, EnumType>(&ParamName##Temp);
#define P_FINISH Stack.Finish();
#define P_THIS_OBJECT (Context)
#define P_THIS_CAST(ClassType) (static_cast<ClassType*>(P_THIS_OBJECT))
#define P_THIS P_THIS_CAST(ThisClass)
#define P_NATIVE_BEGIN
#define P_NATIVE_END
