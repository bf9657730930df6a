/*
 * Runs script bytecode. Native code enters through ProcessEvent and script calls through
 * CallFunction; both prepare parameters and go on to UFunction::Invoke, and a script body then
 * runs statement by statement in RunScript. FFrame::Step reads one token and hands it to its
 * handler, which steps its own operands recursively. Handlers share state through the frame: the
 * expected result type, the address of the variable last named, and an abort flag that must be
 * tested after operands are read. Event graph variables outlive a call in a table under a lock,
 * which garbage collection reads and clears.
 */
#include "UObject/Stack.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "ObjectRegistry.h"
#include "Serialization/ArchiveUObject.h"

#include "Templates/Casts.h"
#include "UObject/Object.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/Script.h"
#include "UObject/UnrealType.h"
#include "Templates/SharedPointer.h"
#include "UObject/GarbageCollection.h"

#include <atomic>

DEFINE_LOG_CATEGORY_STATIC(LogScript, Warning, All);

namespace
{
	// Deeper script recursion than this is reported and stopped instead of exhausting the stack.
	constexpr int32 MaxScriptCallDepth = 250;
	// More jumps than this in one call are a runaway loop; the call is stopped.
	constexpr int32 MaxJumpsPerCall = 1000000;
	// Counted per thread by FScriptDepthGuard, so scripts on different threads do not use up each
	// other's depth.
	thread_local int32 GScriptCallDepth = 0;

	// A zeroed block with every property of a function constructed, destroyed on scope exit.
	class FScopedLocals
	{
	public:
		explicit FScopedLocals(const UStruct* InStruct)
			: Struct(InStruct)
		{
			// A function without properties still gets a block of one byte, so Get() has an
			// address to give. Alignment is at least 16, and more when the layout asks for it.
			const int32 Size = FMath::Max(1, Struct->GetPropertiesSize());
			Memory = static_cast<uint8*>(FMemory::MallocZeroed(static_cast<SIZE_T>(Size), static_cast<uint32>(FMath::Max(16, Struct->GetMinAlignment()))));
			// The super of an overriding function is the function it overrides, whose properties
			// belong to another layout; they must be neither constructed nor destroyed in this
			// block.
			for (TFieldIterator<FProperty> It(Struct, EFieldIteratorFlags::ExcludeSuper); It; ++It)
			{
				It->InitializeValue_InContainer(Memory);
			}
		}
		~FScopedLocals()
		{
			for (TFieldIterator<FProperty> It(Struct, EFieldIteratorFlags::ExcludeSuper); It; ++It)
			{
				// Values go before the memory does, since strings, arrays and the like own
				// allocations of their own.
				It->DestroyValue_InContainer(Memory);
			}
			FMemory::Free(Memory);
		}
		// A copy would destroy the same values and free the same block twice.
		FScopedLocals(const FScopedLocals&) = delete;
		FScopedLocals& operator=(const FScopedLocals&) = delete;
		uint8* Get() const { return Memory; }

	private:
		const UStruct* Struct;
		uint8* Memory = nullptr;
	};

	// The persistent frames of event graphs, one per object and graph. Never destroyed at exit:
	// a frame outliving the object system would destroy values through freed properties.
	struct FEventGraphFrame
	{
		const UFunction* Graph;
		// Shared, so that a graph still running keeps its variables when the table drops its
		// entry.
		TSharedPtr<FScopedLocals> Locals;
	};
	struct FEventGraphFrames
	{
		// Guards both maps, which mirror each other: an object has a frame of a graph in ByObject
		// exactly when it is listed under that graph in ObjectsByGraph. Entries with an empty list
		// are removed.
		FCriticalSection Lock;
		TMap<const UObject*, TArray<FEventGraphFrame>> ByObject;
		// The objects that have a frame of each graph, so that a graph going away finds its
		// frames without a walk over every object's.
		TMap<const UObject*, TArray<const UObject*>> ObjectsByGraph;
		// Whether ByObject holds any frame, readable without the lock: a collection asks for every
		// object it marks, and most runs have no frame at all.
		std::atomic<bool> bAny{false};
	};
	FEventGraphFrames& GetEventGraphFrames()
	{
		static FEventGraphFrames* Frames = new FEventGraphFrames();
		return *Frames;
	}

	// The caller keeps the frame alive while it runs, even if the frame is released meanwhile.
	TSharedPtr<FScopedLocals> FindOrAddEventGraphFrame(const UObject* Object, const UFunction* EventGraph)
	{
		FEventGraphFrames& State = GetEventGraphFrames();
		FScopeLock ScopeLock(&State.Lock);
		// If this adds an empty list, the search below finds nothing and a frame is added to it
		// before the lock is let go, so other threads never see an object without frames.
		TArray<FEventGraphFrame>& Frames = State.ByObject.FindOrAdd(Object);
		for (const FEventGraphFrame& Frame : Frames)
		{
			if (Frame.Graph == EventGraph)
			{
				return Frame.Locals;
			}
		}
		Frames.Add({EventGraph, MakeShared<FScopedLocals>(EventGraph)});
		// Each object is listed once per graph, because this is reached only when it had no frame
		// of the graph yet.
		State.ObjectsByGraph.FindOrAdd(EventGraph).Add(Object);
		// Set after the maps are filled; the release pairs with the acquire loads of the two
		// functions that read the flag without the lock.
		State.bAny.store(true, std::memory_order_release);
		return Frames.Last().Locals;
	}

	// One constructed value of a property's type.
	class FScopedValue
	{
	public:
		explicit FScopedValue(const FProperty* InProperty)
			: Property(InProperty)
		{
			// Without a property there are 16 zeroed bytes and nothing is constructed or
			// destroyed. A property of no size still gets one byte.
			const int32 Size = Property ? FMath::Max(1, Property->GetSize()) : 16;
			Memory = static_cast<uint8*>(FMemory::MallocZeroed(static_cast<SIZE_T>(Size), 16));
			if (Property)
			{
				Property->InitializeValue(Memory);
			}
		}
		~FScopedValue()
		{
			if (Property)
			{
				Property->DestroyValue(Memory);
			}
			FMemory::Free(Memory);
		}
		FScopedValue(const FScopedValue&) = delete;
		FScopedValue& operator=(const FScopedValue&) = delete;
		uint8* Get() const { return Memory; }

	private:
		const FProperty* Property;
		uint8* Memory = nullptr;
	};

	// Compares addresses and does not look into Field, so a pointer read from bytecode can be
	// tested here before anything is read through it. The cost is a walk over the struct's
	// properties for each variable access.
	bool IsPropertyOf(const UStruct* Struct, const FField* Field, bool bIncludeSuper)
	{
		if (!Struct || !Field)
		{
			return false;
		}
		for (TFieldIterator<FProperty> It(Struct, bIncludeSuper ? EFieldIteratorFlags::IncludeSuper : EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			if (*It == Field)
			{
				return true;
			}
		}
		return false;
	}

	// A null Result means the expression is evaluated just for its address, as the destination of
	// an assignment is. A type mismatch aborts the frame and leaves Result as it was.
	void CopyToResult(FFrame& Stack, const FProperty* Property, void* Result, const void* Source)
	{
		if (Result && Source && Result != Source && Stack.AcceptsResult(FScriptValueType{EScriptValueKind::Property, Property, nullptr}))
		{
			Property->CopyCompleteValue(Result, Source);
		}
	}

	// T must be the C++ type that belongs to Kind, as the write is a plain cast. Callers read
	// their operands before they come here, so the code position moves on even when Result is null
	// and the value is dropped.
	template <typename T>
	void WriteResult(FFrame& Stack, EScriptValueKind Kind, void* Result, const T& Value)
	{
		if (Result && Stack.AcceptsResult(FScriptValueType{Kind, nullptr, nullptr}))
		{
			*static_cast<T*>(Result) = Value;
		}
	}

	// The VM's value kind of a property's values (Unchecked for kinds no constant produces).
	EScriptValueKind KindOf(const FField* Field)
	{
		if (Field->IsA<FBoolProperty>())
		{
			return EScriptValueKind::Bool;
		}
		// An unsigned 32-bit member takes the integer constant's bits as they are.
		if (Field->IsA<FIntProperty>() || Field->IsA<FUInt32Property>())
		{
			return EScriptValueKind::Int;
		}
		if (Field->IsA<FInt64Property>())
		{
			return EScriptValueKind::Int64;
		}
		if (Field->IsA<FFloatProperty>())
		{
			return EScriptValueKind::Float;
		}
		if (Field->IsA<FDoubleProperty>())
		{
			return EScriptValueKind::Double;
		}
		if (Field->IsA<FByteProperty>())
		{
			return EScriptValueKind::Byte;
		}
		// An enum counts as a byte only when a byte property stores it; for other widths no
		// constant kind would fit the memory.
		if (const FEnumProperty* Enum = CastField<FEnumProperty>(Field))
		{
			return Enum->GetUnderlyingProperty() && Enum->GetUnderlyingProperty()->IsA<FByteProperty>() ? EScriptValueKind::Byte : EScriptValueKind::Unchecked;
		}
		if (Field->IsA<FNameProperty>())
		{
			return EScriptValueKind::Name;
		}
		if (Field->IsA<FDelegateProperty>())
		{
			return EScriptValueKind::Delegate;
		}
		if (Field->IsA<FStrProperty>())
		{
			return EScriptValueKind::String;
		}
		// Classes derived from FObjectProperty count as objects too, so a class variable takes an
		// object constant.
		if (Field->IsA<FObjectProperty>())
		{
			return EScriptValueKind::Object;
		}
		return EScriptValueKind::Unchecked;
	}

	// Unchecked means different things on the two sides: an expectation of it accepts whatever
	// comes, while a value of unknown kind is refused wherever a kind or property is expected.
	bool AreCompatible(const FScriptValueType& Expected, const FScriptValueType& Produced)
	{
		using EKind = EScriptValueKind;
		if (Expected.Kind == EKind::Unchecked)
		{
			return true;
		}
		if (Produced.Kind == EKind::Unchecked)
		{
			return false;
		}
		if (Expected.Kind != EKind::Property)
		{
			// A bare kind is expected, such as Bool for the condition of a jump. A bool variable
			// passes, since KindOf turns its property into Bool; an int variable gives Int and is
			// refused.
			return Produced.Kind == EKind::Property ? KindOf(Produced.Property) == Expected.Kind && Expected.Kind != EKind::Unchecked
													: Produced.Kind == Expected.Kind;
		}
		const FProperty* Target = static_cast<const FProperty*>(Expected.Property);
		switch (Produced.Kind)
		{
		case EKind::Property:
		{
			const FProperty* Source = static_cast<const FProperty*>(Produced.Property);
			// Object variables match whatever their classes are. Otherwise equal kinds also need
			// equal sizes, because the source's property does the copy and must not write past the
			// target: an int32 and a uint32 variable are both Int with 4 bytes and match.
			return Target->SameType(Source) || (Target->IsA<FObjectProperty>() && Source->IsA<FObjectProperty>()) ||
				(KindOf(Target) != EKind::Unchecked && KindOf(Target) == KindOf(Source) && Target->GetSize() == Source->GetSize());
		}
		case EKind::Struct:
		{
			const FStructProperty* Struct = CastField<FStructProperty>(Target);
			// The struct must be the same one; a struct derived from it does not match.
			return Struct && Struct->Struct == Produced.Struct;
		}
		case EKind::Array:
		{
			const FArrayProperty* Array = CastField<FArrayProperty>(Target);
			// The element types are compared here once, before the constant appends its elements
			// to the array.
			return Array && Array->Inner && Array->Inner->SameType(static_cast<const FProperty*>(Produced.Property));
		}
		default:
			// A constant reaches a property when the property's own kind equals the constant's, as
			// an int constant does for an FUInt32Property.
			return KindOf(Target) == Produced.Kind;
		}
	}

	// Runs a script function's bytecode in Stack until it returns.
	void RunScript(UObject* Context, FFrame& Stack, void* Result)
	{
		while (!Stack.bAbortingExecution)
		{
			// Tested before the token is looked at, so that a script without a return ends here
			// and is not read past its last byte.
			if (!Stack.HasCode())
			{
				Stack.Abort(TEXT("Script ran past the end of its bytecode without a return"));
				return;
			}
			if (*Stack.Code == EX_Return)
			{
				// The return is handled here because its value goes to the function's Result,
				// while other statements are stepped with none. The expression behind the token is
				// stepped even when Result is null, so its calls still take effect.
				++Stack.Code;
				Stack.StepAs(Context, Result, Result ? Stack.Node->GetReturnProperty() : nullptr);
				return;
			}
			Stack.Step(Context, nullptr);
		}
	}

	using FTokenHandler = void (*)(UObject* Context, FFrame& Stack, void* Result);

	// Variables

	void ExecLocalVariable(UObject*, FFrame& Stack, void* Result)
	{
		FProperty* Property = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// The pointer comes from the bytecode and is checked before its offset is used. Super
		// properties are left out, as an overridden function's properties are no part of these
		// locals.
		if (!IsPropertyOf(Stack.Node, Property, false))
		{
			Stack.Abort(TEXT("A local variable expression names no local of the running function"));
			return;
		}
		// Recorded whether or not there is a Result: assignments and out arguments find their
		// variable through these two fields.
		Stack.MostRecentProperty = Property;
		Stack.MostRecentPropertyAddress = Property->ContainerPtrToValuePtr<uint8>(Stack.Locals);
		CopyToResult(Stack, Property, Result, Stack.MostRecentPropertyAddress);
	}

	void ExecLocalOutVariable(UObject*, FFrame& Stack, void* Result)
	{
		FProperty* Property = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		if (!IsPropertyOf(Stack.Node, Property, false))
		{
			Stack.Abort(TEXT("An out variable expression names no parameter of the running function"));
			return;
		}
		uint8* Address = nullptr;
		// The records hold the caller's addresses, so reading or writing through one reaches the
		// caller's variable directly.
		for (FOutParmRec* Out = Stack.OutParms; Out; Out = Out->NextOutParm)
		{
			if (Out->Property == Property)
			{
				Address = Out->PropAddr;
				break;
			}
		}
		if (!Address)
		{
			// A parameter that no caller passed by reference lives in the locals.
			Address = Property->ContainerPtrToValuePtr<uint8>(Stack.Locals);
		}
		Stack.MostRecentProperty = Property;
		Stack.MostRecentPropertyAddress = Address;
		CopyToResult(Stack, Property, Result, Address);
	}

	void ExecInstanceVariable(UObject* Context, FFrame& Stack, void* Result)
	{
		FProperty* Property = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Context may differ from the frame's own object inside a context expression, so its class
		// is the one searched, inherited properties included.
		if (!Context || !IsPropertyOf(Context->GetClass(), Property, true))
		{
			Stack.Abort(TEXT("An instance variable expression names no property of the context object's class"));
			return;
		}
		Stack.MostRecentProperty = Property;
		Stack.MostRecentPropertyAddress = Property->ContainerPtrToValuePtr<uint8>(Context);
		CopyToResult(Stack, Property, Result, Stack.MostRecentPropertyAddress);
	}

	void ExecDefaultVariable(UObject* Context, FFrame& Stack, void* Result)
	{
		FProperty* Property = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// The address is inside the class default object, so what is read is the class's default
		// and not this instance's value.
		UObject* Defaults = Context ? Context->GetClass()->GetDefaultObject() : nullptr;
		if (!Defaults || !IsPropertyOf(Defaults->GetClass(), Property, true))
		{
			Stack.Abort(TEXT("A default variable expression names no property of the context object's class"));
			return;
		}
		Stack.MostRecentProperty = Property;
		Stack.MostRecentPropertyAddress = Property->ContainerPtrToValuePtr<uint8>(Defaults);
		CopyToResult(Stack, Property, Result, Stack.MostRecentPropertyAddress);
	}

	void ExecSelf(UObject* Context, FFrame& Stack, void* Result)
	{
		// Gives the object the expression runs on, which inside a context expression is the
		// context's object.
		WriteResult<UObject*>(Stack, EScriptValueKind::Object, Result, Context);
	}

	// Context: object expression, skip count, r-value property, then the expression run on the
	// object.
	void ExecContextImpl(UObject*, FFrame& Stack, void* Result, bool bFailSilent)
	{
		UObject* NewContext = nullptr;
		// The object expression runs on the frame's object, and the result starts as null, so an
		// expression that writes nothing counts as no object.
		Stack.StepAs(Stack.Object, &NewContext, EScriptValueKind::Object);
		const CodeSkipSizeType Skip = Stack.ReadCodeSkipCount();
		FProperty* RValueProperty = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// IsValid also turns down an object that is marked for destruction, which is then treated
		// like null.
		if (IsValid(NewContext))
		{
			// The expression run on the object gives the context expression's value.
			Stack.ExpectNext(Stack.GetExpectedResult());
			// The skip count stays unused on this path, since stepping the body moves the code
			// past it anyway.
			Stack.Step(NewContext, Result);
			return;
		}
		if (!bFailSilent)
		{
			Stack.Warn(TEXT("Accessed None"));
		}
		// Compared with what is left of the bytecode before the pointer is moved. A skip of
		// exactly the rest is allowed: with 9 bytes left, 9 passes and 10 aborts.
		if (Skip > static_cast<CodeSkipSizeType>(Stack.CodeEnd - Stack.Code))
		{
			Stack.Abort(TEXT("A context expression skips past the end of the bytecode"));
			return;
		}
		// Steps over the body without running it, so its arguments and calls have no effect.
		// Result keeps what its owner put there, such as the initial value of a temporary.
		Stack.Code += Skip;
		(void)RValueProperty;
		// Leaves no address behind, which is how an assignment or an out argument around this
		// expression learns that there is no variable.
		Stack.MostRecentProperty = nullptr;
		Stack.MostRecentPropertyAddress = nullptr;
	}

	void ExecContext(UObject* Context, FFrame& Stack, void* Result)
	{
		ExecContextImpl(Context, Stack, Result, false);
	}

	void ExecContextFailSilent(UObject* Context, FFrame& Stack, void* Result)
	{
		ExecContextImpl(Context, Stack, Result, true);
	}

	// Delegates

	// A delegate of the running object bound to the named function.
	void ExecInstanceDelegate(UObject*, FFrame& Stack, void* Result)
	{
		const FName FunctionName = Stack.ReadName();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		FScriptDelegate Delegate;
		// The name None binds no object, which yields an unbound delegate. Otherwise the frame's
		// object is bound, not the object of a surrounding context.
		Delegate.BindUFunction(FunctionName.IsNone() ? nullptr : Stack.Object, FunctionName);
		WriteResult<FScriptDelegate>(Stack, EScriptValueKind::Delegate, Result, Delegate);
	}

	// The multicast delegate variable expression, then the delegate expression added to it (once).
	void ExecAddMulticastDelegate(UObject*, FFrame& Stack, void*)
	{
		// Cleared so that an expression that names no variable is not mistaken for the variable of
		// an earlier one.
		Stack.MostRecentProperty = nullptr;
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.Step(Stack.Object, nullptr);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Kept in locals because the delegate expression below may name variables itself and
		// overwrite the frame's fields.
		const FProperty* Property = Stack.MostRecentProperty;
		uint8* Address = Stack.MostRecentPropertyAddress;
		if (Address && !CastField<FMulticastDelegateProperty>(Property))
		{
			Stack.Abort(TEXT("A delegate is added to a variable that is not a multicast delegate"));
			return;
		}
		FScriptDelegate Delegate;
		Stack.StepAs(Stack.Object, &Delegate, EScriptValueKind::Delegate);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Tested only after the delegate expression was stepped, so that the code already stands
		// at the next statement when this one is given up.
		if (!Address)
		{
			Stack.Warn(TEXT("Accessed None: the delegate has no multicast delegate to be added to"));
			return;
		}
		static_cast<FMulticastScriptDelegate*>(static_cast<void*>(Address))->AddUnique(Delegate);
	}

	// Constants

	void ExecIntConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<int32>(Stack, EScriptValueKind::Int, Result, Stack.ReadInt());
	}
	void ExecInt64Const(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<int64>(Stack, EScriptValueKind::Int64, Result, Stack.Read<int64>());
	}
	void ExecFloatConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<float>(Stack, EScriptValueKind::Float, Result, Stack.ReadFloat());
	}
	void ExecDoubleConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<double>(Stack, EScriptValueKind::Double, Result, Stack.Read<double>());
	}
	void ExecByteConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<uint8>(Stack, EScriptValueKind::Byte, Result, Stack.Read<uint8>());
	}
	void ExecIntZero(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<int32>(Stack, EScriptValueKind::Int, Result, 0);
	}
	void ExecIntOne(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<int32>(Stack, EScriptValueKind::Int, Result, 1);
	}
	void ExecTrue(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<bool>(Stack, EScriptValueKind::Bool, Result, true);
	}
	void ExecFalse(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<bool>(Stack, EScriptValueKind::Bool, Result, false);
	}
	void ExecNoObject(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<UObject*>(Stack, EScriptValueKind::Object, Result, nullptr);
	}
	void ExecObjectConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<UObject*>(Stack, EScriptValueKind::Object, Result, Stack.ReadObject());
	}
	void ExecNameConst(UObject*, FFrame& Stack, void* Result)
	{
		WriteResult<FName>(Stack, EScriptValueKind::Name, Result, Stack.ReadName());
	}

	void ExecStringConst(UObject*, FFrame& Stack, void* Result)
	{
		FString Value;
		for (;;)
		{
			const uint8 Char = Stack.Read<uint8>();
			// The zero byte ends the text and is consumed with it. An aborted read ends the loop
			// as well, so bytecode without the zero cannot keep it running.
			if (Char == 0 || Stack.bAbortingExecution)
			{
				break;
			}
			Value.AppendChar(static_cast<TCHAR>(Char));
		}
		WriteResult<FString>(Stack, EScriptValueKind::String, Result, Value);
	}

	void ExecUnicodeStringConst(UObject*, FFrame& Stack, void* Result)
	{
		FString Value;
		for (;;)
		{
			// Reads the 16-bit units that StringConst writes for text beyond 0x7F, up to the zero
			// unit.
			const uint16 Char = Stack.Read<uint16>();
			if (Char == 0 || Stack.bAbortingExecution)
			{
				break;
			}
			Value.AppendChar(static_cast<TCHAR>(Char));
		}
		WriteResult<FString>(Stack, EScriptValueKind::String, Result, Value);
	}

	// Struct constant: struct, serialized size, one expression per property, end marker.
	void ExecStructConst(UObject*, FFrame& Stack, void* Result)
	{
		UScriptStruct* Struct = Cast<UScriptStruct>(Stack.ReadObject());
		// The size is read just to move past it; the properties of the struct decide what follows.
		Stack.ReadInt();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		if (!Struct)
		{
			Stack.Abort(TEXT("A struct constant names no struct"));
			return;
		}
		// The type is checked before a member is written, because members go straight into Result.
		// On a mismatch the frame is aborted, so the operands left unread do not matter.
		if (Result && !Stack.AcceptsResult(FScriptValueType{EScriptValueKind::Struct, nullptr, Struct}))
		{
			return;
		}
		for (TFieldIterator<FProperty> It(Struct); It && !Stack.bAbortingExecution; ++It)
		{
			// The constant may end early; the remaining properties then keep the values Result
			// already had.
			if (Stack.HasCode() && *Stack.Code == EX_EndStructConst)
			{
				break;
			}
			// A static array takes one expression per element: a property with ArrayDim 3 consumes
			// three.
			for (int32 Index = 0; Index < It->ArrayDim && !Stack.bAbortingExecution; ++Index)
			{
				// Each element is evaluated into a temporary, also when there is no Result,
				// because the expression must be stepped to reach the next one.
				FScopedValue Value(*It);
				Stack.StepAs(Stack.Object, Value.Get(), *It);
				if (Result)
				{
					It->CopySingleValue(It->ContainerPtrToValuePtr<uint8>(Result, Index), Value.Get());
				}
			}
		}
		// The marker is read in either case. Something else in its place means more expressions
		// than the struct has elements for.
		if (Stack.Read<uint8>() != EX_EndStructConst && !Stack.bAbortingExecution)
		{
			Stack.Abort(TEXT("A struct constant does not end where its struct does"));
		}
	}

	// Array constant: element property, count, the elements, end marker.
	void ExecArrayConst(UObject*, FFrame& Stack, void* Result)
	{
		FProperty* Inner = Stack.ReadProperty();
		const int32 Count = Stack.ReadInt();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Checked before Inner is used to size a temporary and before Count bounds the loop. A
		// count of zero is fine and leads straight to the marker.
		if (!Inner || Count < 0)
		{
			Stack.Abort(TEXT("An array constant has no element property or a negative count"));
			return;
		}
		if (Result && !Stack.AcceptsResult(FScriptValueType{EScriptValueKind::Array, Inner, nullptr}))
		{
			return;
		}
		for (int32 Index = 0; Index < Count && !Stack.bAbortingExecution; ++Index)
		{
			FScopedValue Value(Inner);
			Stack.StepAs(Stack.Object, Value.Get(), Inner);
			if (Result)
			{
				// Values are added behind what the array holds, which for a freshly constructed
				// temporary is nothing.
				FScriptArrayHelper Helper = FScriptArrayHelper::CreateHelperFormInnerProperty(Inner, Result);
				const int32 Added = Helper.AddValue();
				Inner->CopySingleValue(Helper.GetRawPtr(Added), Value.Get());
			}
		}
		// An array with too few elements does not get here: its end marker is stepped as an
		// element, and ExecUnexpectedMarker aborts.
		if (Stack.Read<uint8>() != EX_EndArrayConst && !Stack.bAbortingExecution)
		{
			Stack.Abort(TEXT("An array constant has more elements than its count"));
		}
	}

	// Assignments

	// Evaluates the destination (for its address) and the source (into a temporary of the
	// assigned property's type), then copies; a destination without address (accessing none) is
	// reported and the source skipped. The property is trusted only when it is the destination's
	// own or a property of the running function or its object.
	void ExecLet(UObject*, FFrame& Stack, void*)
	{
		FProperty* Property = Stack.ReadProperty();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// A destination reached through no object sets no address, and without this the address of
		// an earlier statement would be written.
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.MostRecentProperty = nullptr;
		Stack.Step(Stack.Object, nullptr);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Saved now, as the source expression will overwrite the frame's field with the variables
		// it reads.
		uint8* Address = Stack.MostRecentPropertyAddress;
		const bool bTrusted = Property &&
			(Property == Stack.MostRecentProperty || IsPropertyOf(Stack.Node, Property, false) ||
				(Stack.Object && IsPropertyOf(Stack.Object->GetClass(), Property, true)));
		// Without a trusted property there is no type to build the temporary from. With an address
		// the bytecode contradicts itself and the frame stops; without one, for example when a
		// context found no object, the source is passed over unrun and the script goes on.
		if (!bTrusted)
		{
			if (Address)
			{
				Stack.Abort(TEXT("An assignment names a property that is not its variable's"));
				return;
			}
			Stack.Warn(TEXT("Accessed None: the assignment has no variable to write"));
			Stack.SkipExpression();
			return;
		}
		// The source goes to a temporary first, so that it may read the variable it is assigned
		// to, and an abort halfway leaves the variable unchanged.
		FScopedValue Value(Property);
		Stack.StepAs(Stack.Object, Value.Get(), Property);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Here the source has run, calls included, and only its value is dropped.
		if (!Address)
		{
			Stack.Warn(TEXT("Accessed None: the assignment has no variable to write"));
			return;
		}
		Property->CopyCompleteValue(Address, Value.Get());
	}

	// The destination expression's own property gives the type of these assignments.
	void ExecLetBool(UObject*, FFrame& Stack, void*)
	{
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.MostRecentProperty = nullptr;
		Stack.Step(Stack.Object, nullptr);
		uint8* Address = Stack.MostRecentPropertyAddress;
		const FBoolProperty* Property = CastField<FBoolProperty>(Stack.MostRecentProperty);
		bool bValue = false;
		// No abort test is needed between the two steps, since Step does nothing on an aborted
		// frame; the one test below covers both.
		Stack.StepAs(Stack.Object, &bValue, EScriptValueKind::Bool);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		if (!Address || !Property)
		{
			Stack.Warn(TEXT("Accessed None: the bool assignment has no bool variable to write"));
			return;
		}
		// Written through the property, which knows whether the bool is a whole byte or one bit
		// among others.
		Property->SetPropertyValue(Address, bValue);
	}

	void ExecLetObj(UObject*, FFrame& Stack, void*)
	{
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.MostRecentProperty = nullptr;
		Stack.Step(Stack.Object, nullptr);
		uint8* Address = Stack.MostRecentPropertyAddress;
		// The base class also covers properties that store a reference in another form than a
		// plain pointer; the setter below converts it.
		const FObjectPropertyBase* Property = CastField<FObjectPropertyBase>(Stack.MostRecentProperty);
		UObject* Value = nullptr;
		Stack.StepAs(Stack.Object, &Value, EScriptValueKind::Object);
		if (Stack.bAbortingExecution)
		{
			return;
		}
		if (!Address || !Property)
		{
			Stack.Warn(TEXT("Accessed None: the object assignment has no object variable to write"));
			return;
		}
		Property->SetObjectPropertyValue(Address, Value);
	}

	// Casts

	void ExecDynamicCast(UObject*, FFrame& Stack, void* Result)
	{
		UClass* Class = Cast<UClass>(Stack.ReadObject());
		UObject* Object = nullptr;
		Stack.StepAs(Stack.Object, &Object, EScriptValueKind::Object);
		// A failed cast gives null without a warning, and so does an operand that is no class or
		// an object expression that gives null.
		WriteResult<UObject*>(Stack, EScriptValueKind::Object, Result, Class && Object && Object->IsA(Class) ? Object : nullptr);
	}

	void ExecMetaCast(UObject*, FFrame& Stack, void* Result)
	{
		UClass* MetaClass = Cast<UClass>(Stack.ReadObject());
		UObject* Object = nullptr;
		Stack.StepAs(Stack.Object, &Object, EScriptValueKind::Object);
		// The object must itself be a class. IsChildOf also holds for the class itself, so casting
		// a class to its own type succeeds.
		UClass* Class = Cast<UClass>(Object);
		WriteResult<UObject*>(Stack, EScriptValueKind::Object, Result, MetaClass && Class && Class->IsChildOf(MetaClass) ? Class : nullptr);
	}

	// Flow

	void ExecNothing(UObject*, FFrame&, void*)
	{
	}

	void ExecJump(UObject*, FFrame& Stack, void*)
	{
		// The offset counts from the start of the script, unlike a context's skip, which counts
		// from the current position.
		const CodeSkipSizeType Offset = Stack.ReadCodeSkipCount();
		if (!Stack.bAbortingExecution)
		{
			Stack.JumpTo(Offset);
		}
	}

	void ExecJumpIfNot(UObject*, FFrame& Stack, void*)
	{
		// The target comes before the condition in the code. When the condition holds, both have
		// been read and execution simply goes on behind them.
		const CodeSkipSizeType Offset = Stack.ReadCodeSkipCount();
		bool bValue = false;
		Stack.StepAs(Stack.Object, &bValue, EScriptValueKind::Bool);
		if (!bValue && !Stack.bAbortingExecution)
		{
			Stack.JumpTo(Offset);
		}
	}

	void ExecPushExecutionFlow(UObject*, FFrame& Stack, void*)
	{
		const CodeSkipSizeType Offset = Stack.ReadCodeSkipCount();
		if (!Stack.bAbortingExecution)
		{
			// Stores where to continue later: after a push of 40, the statements behind it run
			// until a pop, which jumps to 40. The offset is checked by JumpTo when it is popped.
			// Pushes nest, and the last one is popped first.
			Stack.FlowStack.Add(Offset);
		}
	}

	void ExecPopExecutionFlow(UObject*, FFrame& Stack, void*)
	{
		if (Stack.FlowStack.Num() == 0)
		{
			Stack.Abort(TEXT("Tried to pop from an empty execution flow stack"));
			return;
		}
		const CodeSkipSizeType Offset = Stack.FlowStack.Pop();
		Stack.JumpTo(Offset);
	}

	// Ends the current thread of flow when the condition is false; the target is the one on the
	// flow stack, so the token carries no offset of its own.
	void ExecPopExecutionFlowIfNot(UObject*, FFrame& Stack, void*)
	{
		bool bValue = false;
		Stack.StepAs(Stack.Object, &bValue, EScriptValueKind::Bool);
		if (bValue || Stack.bAbortingExecution)
		{
			return;
		}
		if (Stack.FlowStack.Num() == 0)
		{
			Stack.Abort(TEXT("Tried to pop from an empty execution flow stack"));
			return;
		}
		Stack.JumpTo(Stack.FlowStack.Pop());
	}

	void ExecReturnOutsideLoop(UObject* Context, FFrame& Stack, void* Result)
	{
		// A return inside an expression (not a statement) still ends the function.
		Stack.StepAs(Context, Result, Stack.Node ? Stack.Node->GetReturnProperty() : nullptr);
		Stack.Code = Stack.CodeEnd;
	}

	// The marker closes the bytecode and is no way to leave a function, so running into it stops
	// the frame.
	void ExecEndOfScript(UObject*, FFrame& Stack, void*)
	{
		Stack.Abort(TEXT("Script reached its end marker without a return"));
	}

	// Shared by the end markers of parameters, structs and arrays. Their owners consume them
	// directly, so a marker that reaches Step is out of place.
	void ExecUnexpectedMarker(UObject*, FFrame& Stack, void*)
	{
		Stack.Abort(TEXT("An end marker appears where an expression was expected"));
	}

	// Calls

	void CallOn(UObject* Context, FFrame& Stack, void* Result, UFunction* Function)
	{
		if (!Function)
		{
			Stack.Abort(TEXT("A call names no function"));
			return;
		}
		if (!Context)
		{
			Stack.Warn(TEXT("Accessed None: a function was called on no object"));
			// The arguments are passed over without being run and Result is not written; the
			// caller's script then continues behind the call.
			Stack.SkipToEndOfParms();
			return;
		}
		Context->CallFunction(Stack, Result, Function);
	}

	// Tests for null only and aborts the frame then; the caller still has to find out whether the
	// object is a function.
	bool IsFunctionPointerSane(FFrame& Stack, UObject* Object)
	{
		if (!Object)
		{
			Stack.Abort(TEXT("A call names no function"));
			return false;
		}
		return true;
	}

	void ExecFinalFunction(UObject* Context, FFrame& Stack, void* Result)
	{
		UObject* Object = Stack.ReadObject();
		if (Stack.bAbortingExecution || !IsFunctionPointerSane(Stack, Object))
		{
			return;
		}
		// Runs exactly the function named in the code, without a lookup by name, so an override in
		// the object's class is not used.
		UFunction* Function = Cast<UFunction>(Object);
		if (!Function)
		{
			Stack.Abort(TEXT("A final function call names an object that is not a function"));
			return;
		}
		CallOn(Context, Stack, Result, Function);
	}

	void ExecVirtualFunction(UObject* Context, FFrame& Stack, void* Result)
	{
		const FName Name = Stack.ReadName();
		if (Stack.bAbortingExecution)
		{
			return;
		}
		// Looked up by name on the object at run time, so the override of its class is found.
		UFunction* Function = Context ? Context->FindFunction(Name) : nullptr;
		if (!Function)
		{
			// A missing function is a warning and not an abort: the arguments are skipped and the
			// script goes on, with Result left as it was.
			Stack.Warn(*FString::Printf(TEXT("Failed to find function %s in %s"), *Name.ToString(), Context ? *Context->GetFullName() : TEXT("None")));
			Stack.SkipToEndOfParms();
			return;
		}
		CallOn(Context, Stack, Result, Function);
	}

	// Static functions of function libraries: called on their class's default object.
	void ExecCallMath(UObject*, FFrame& Stack, void* Result)
	{
		UObject* Object = Stack.ReadObject();
		if (Stack.bAbortingExecution || !IsFunctionPointerSane(Stack, Object))
		{
			return;
		}
		UFunction* Function = Cast<UFunction>(Object);
		UClass* Owner = Function ? Function->GetOwnerClass() : nullptr;
		if (!Owner)
		{
			Stack.Abort(TEXT("A math call names no function of a class"));
			return;
		}
		// The object the expression runs on is ignored, which lets such a call work in a context
		// that has no object.
		CallOn(Owner->GetDefaultObject(), Stack, Result, Function);
	}

	void ExecTracepoint(UObject*, FFrame&, void*)
	{
	}

	void ExecUnknownToken(UObject*, FFrame& Stack, void*)
	{
		// Step has already moved past the token, so it is the byte before Code.
		const uint8 Token = Stack.Code ? Stack.Code[-1] : 0;
		Stack.Abort(*FString::Printf(TEXT("Unknown code token %02X"), Token));
	}

	// A native entry casts its context to its class: it never gets an object of another class.
	bool CanRunNative(const UObject* Context, const UFunction* Function)
	{
		const UClass* Owner = Function->GetOwnerClass();
		// Static functions do not use their context and may run on whatever object. An interface's
		// function may run on a class that implements the interface, although the object is not
		// derived from it.
		return Function->HasAnyFunctionFlags(FUNC_Static) || !Owner || Context->IsA(Owner) || Context->GetClass()->ImplementsInterface(Owner);
	}

	struct FTokenTable
	{
		// One entry for each value of a byte, so Step can index it with the token without a range
		// test.
		FTokenHandler Handlers[256];
		FTokenTable()
		{
			// Each entry is filled before the known tokens are set, so no entry is null and an
			// unlisted token ends in an abort with its number.
			for (FTokenHandler& Handler : Handlers)
			{
				Handler = &ExecUnknownToken;
			}
			Handlers[EX_LocalVariable] = &ExecLocalVariable;
			Handlers[EX_InstanceVariable] = &ExecInstanceVariable;
			Handlers[EX_DefaultVariable] = &ExecDefaultVariable;
			Handlers[EX_LocalOutVariable] = &ExecLocalOutVariable;
			Handlers[EX_Return] = &ExecReturnOutsideLoop;
			Handlers[EX_Jump] = &ExecJump;
			Handlers[EX_JumpIfNot] = &ExecJumpIfNot;
			Handlers[EX_Nothing] = &ExecNothing;
			Handlers[EX_Let] = &ExecLet;
			Handlers[EX_MetaCast] = &ExecMetaCast;
			Handlers[EX_LetBool] = &ExecLetBool;
			Handlers[EX_EndFunctionParms] = &ExecUnexpectedMarker;
			Handlers[EX_Self] = &ExecSelf;
			Handlers[EX_Context] = &ExecContext;
			Handlers[EX_Context_FailSilent] = &ExecContextFailSilent;
			Handlers[EX_VirtualFunction] = &ExecVirtualFunction;
			Handlers[EX_FinalFunction] = &ExecFinalFunction;
			Handlers[EX_IntConst] = &ExecIntConst;
			Handlers[EX_FloatConst] = &ExecFloatConst;
			Handlers[EX_StringConst] = &ExecStringConst;
			Handlers[EX_ObjectConst] = &ExecObjectConst;
			Handlers[EX_NameConst] = &ExecNameConst;
			Handlers[EX_ByteConst] = &ExecByteConst;
			Handlers[EX_IntZero] = &ExecIntZero;
			Handlers[EX_IntOne] = &ExecIntOne;
			Handlers[EX_True] = &ExecTrue;
			Handlers[EX_False] = &ExecFalse;
			Handlers[EX_NoObject] = &ExecNoObject;
			Handlers[EX_DynamicCast] = &ExecDynamicCast;
			Handlers[EX_StructConst] = &ExecStructConst;
			Handlers[EX_EndStructConst] = &ExecUnexpectedMarker;
			Handlers[EX_UnicodeStringConst] = &ExecUnicodeStringConst;
			Handlers[EX_Int64Const] = &ExecInt64Const;
			Handlers[EX_DoubleConst] = &ExecDoubleConst;
			// The local forms of both calls run through the same handlers as the general ones and
			// take the same operands.
			Handlers[EX_LocalVirtualFunction] = &ExecVirtualFunction;
			Handlers[EX_LocalFinalFunction] = &ExecFinalFunction;
			Handlers[EX_PushExecutionFlow] = &ExecPushExecutionFlow;
			Handlers[EX_PopExecutionFlow] = &ExecPopExecutionFlow;
			Handlers[EX_PopExecutionFlowIfNot] = &ExecPopExecutionFlowIfNot;
			Handlers[EX_EndOfScript] = &ExecEndOfScript;
			Handlers[EX_WireTracepoint] = &ExecTracepoint;
			Handlers[EX_Tracepoint] = &ExecTracepoint;
			Handlers[EX_LetObj] = &ExecLetObj;
			Handlers[EX_ArrayConst] = &ExecArrayConst;
			Handlers[EX_EndArrayConst] = &ExecUnexpectedMarker;
			Handlers[EX_CallMath] = &ExecCallMath;
			Handlers[EX_InstanceDelegate] = &ExecInstanceDelegate;
			Handlers[EX_AddMulticastDelegate] = &ExecAddMulticastDelegate;
		}
	};

	const FTokenTable& GetTokenTable()
	{
		// Built on first use; the language makes sure that happens once even with several threads,
		// and it is only read afterwards.
		static const FTokenTable Table;
		return Table;
	}

	// Counts script depth; refuses to go deeper than MaxScriptCallDepth.
	class FScriptDepthGuard
	{
	public:
		// Decided before the count goes up: at a depth of 249 the call is allowed and makes it
		// 250, and the next one is refused. The count rises for a refused call too, so that the
		// destructor's decrement balances it.
		FScriptDepthGuard()
			: bAllowed(GScriptCallDepth < MaxScriptCallDepth)
		{
			++GScriptCallDepth;
		}
		~FScriptDepthGuard() { --GScriptCallDepth; }
		// A copy would lower the depth a second time without having raised it.
		FScriptDepthGuard(const FScriptDepthGuard&) = delete;
		FScriptDepthGuard& operator=(const FScriptDepthGuard&) = delete;
		bool IsAllowed() const { return bAllowed; }

	private:
		bool bAllowed;
	};
}

void KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FFrame* Frame)
{
	const FString Where = Frame ? Frame->Describe() : FString(TEXT("native code"));
	// Lower values are more severe, so a fatal message is logged as an error and does not end the
	// program. Everything milder than an error becomes a warning.
	if (Verbosity <= ELogVerbosity::Error)
	{
		UE_LOG(LogScript, Error, TEXT("Script Msg: %s (%s)"), Message, *Where);
		return;
	}
	UE_LOG(LogScript, Warning, TEXT("Script Msg: %s (%s)"), Message, *Where);
}

// FFrame

void FFrame::KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, FName WarningId)
{
	(void)WarningId;
	::KismetExecutionMessage(Message, Verbosity, GetTopFrame());
}

FFrame::FFrame(UObject* InObject, UFunction* InNode, void* InLocals, FFrame* InPreviousFrame, FField* InPropertyChainForCompiledIn)
	: Node(InNode), Object(InObject), Locals(static_cast<uint8*>(InLocals)), PreviousFrame(InPreviousFrame),
	  PropertyChainForCompiledIn(InPropertyChainForCompiledIn)
{
	// A node without bytecode, or no node, leaves the code pointers at their defaults, and Finish
	// and SkipToEndOfParms then have nothing to consume. The pointers go into Script itself, which
	// must not grow while a frame runs it.
	if (Node && Node->Script.Num() > 0)
	{
		CodeStart = Node->Script.GetData();
		CodeEnd = CodeStart + Node->Script.Num();
		Code = CodeStart;
	}
}

// Returned by reference, so the slot of the current thread can be set as well as read.
FFrame*& FFrame::TopFrame()
{
	thread_local FFrame* Top = nullptr;
	return Top;
}

FFrame* FFrame::GetTopFrame()
{
	return TopFrame();
}

void FFrame::Step(UObject* Context, RESULT_DECL)
{
	if (bAbortingExecution)
	{
		// The expectation was meant for the expression that is now not run, so it must not be left
		// for another.
		PendingExpectation = FScriptValueType{};
		return;
	}
	if (!HasCode())
	{
		Abort(TEXT("Script reached the end of its bytecode inside an expression"));
		return;
	}
	// Code moves past the token first; handlers find their operands at Code.
	const uint8 Token = *Code++;
	// Handlers step nested expressions that set expectations of their own. A cast, for example,
	// steps its object first and checks its own result afterwards, so the expectation must be back
	// in place after each nested step.
	const FScriptValueType Saved = CurrentExpectation;
	// With no place for a result nothing is written, so nothing needs checking.
	CurrentExpectation = RESULT_PARAM ? PendingExpectation : FScriptValueType{};
	// Cleared before the handler runs, so it applies to this expression and not to its first
	// operand.
	PendingExpectation = FScriptValueType{};
	GetTokenTable().Handlers[Token](Context, *this, RESULT_PARAM);
	CurrentExpectation = Saved;
}

void FFrame::StepAs(UObject* Context, RESULT_DECL, const FProperty* Type)
{
	// A null type sets no expectation, and the value is then written unchecked.
	PendingExpectation = Type ? FScriptValueType{EScriptValueKind::Property, Type, nullptr} : FScriptValueType{};
	Step(Context, RESULT_PARAM);
}

void FFrame::StepAs(UObject* Context, RESULT_DECL, EScriptValueKind Kind)
{
	PendingExpectation = FScriptValueType{Kind, nullptr, nullptr};
	Step(Context, RESULT_PARAM);
}

// To be asked before writing a result, and nothing may be written when it says no, since the
// destination may be too small or of another layout.
bool FFrame::AcceptsResult(const FScriptValueType& Produced)
{
	if (AreCompatible(CurrentExpectation, Produced))
	{
		return true;
	}
	Abort(TEXT("An expression's value does not match the type of where it goes"));
	return false;
}

// Fetches a parameter without reading bytecode, from the block the frame uses as its locals.
// Property must not be null. An out parameter is looked up in the records first, so its address is
// the one given there; otherwise its place in the locals is used.
void FFrame::StepExplicitProperty(RESULT_DECL, FProperty* Property)
{
	MostRecentProperty = Property;
	uint8* Address = nullptr;
	if (Property->HasAnyPropertyFlags(CPF_OutParm))
	{
		for (FOutParmRec* Out = OutParms; Out; Out = Out->NextOutParm)
		{
			if (Out->Property == Property)
			{
				Address = Out->PropAddr;
				break;
			}
		}
	}
	if (!Address)
	{
		Address = Property->ContainerPtrToValuePtr<uint8>(Locals);
	}
	MostRecentPropertyAddress = Address;
	CopyToResult(*this, Property, RESULT_PARAM, Address);
}

void FFrame::Finish()
{
	// Without code the arguments came in a parameter block, so there is no marker to consume.
	if (!Code || bAbortingExecution)
	{
		return;
	}
	// The parameters have been read by now; something other than the marker is an argument too
	// many.
	if (!HasCode() || *Code != EX_EndFunctionParms)
	{
		Abort(TEXT("A call has more arguments than its function has parameters"));
		return;
	}
	++Code;
}

int32 FFrame::GetCodeOffset() const
{
	// INDEX_NONE tells Describe to leave out the offset for a frame that runs no bytecode.
	return Code && CodeStart ? static_cast<int32>(Code - CodeStart) : INDEX_NONE;
}

void FFrame::JumpTo(CodeSkipSizeType Offset)
{
	// An offset equal to the length is refused too: in a script of 50 bytes, 49 is the last that
	// can be jumped to.
	if (!CodeStart || Offset >= static_cast<CodeSkipSizeType>(CodeEnd - CodeStart))
	{
		Abort(*FString::Printf(TEXT("Bad jump to offset %u"), Offset));
		return;
	}
	// Counted per frame and over its whole run, forward jumps included, and not per loop. The jump
	// after the millionth stops the frame.
	if (++NumJumps > MaxJumpsPerCall)
	{
		Abort(*FString::Printf(TEXT("Runaway loop detected (over %d iterations)"), MaxJumpsPerCall));
		return;
	}
	Code = CodeStart + Offset;
}

void FFrame::Abort(const TCHAR* Message)
{
	// Only the first failure is reported, since errors that follow from it would hide the cause.
	if (bAbortingExecution)
	{
		return;
	}
	::KismetExecutionMessage(Message, ELogVerbosity::Warning, this);
	// Set on this frame, where the loops and handlers test it. Code after a call to Abort still
	// runs, so callers have to return themselves.
	bAbortingExecution = true;
}

// Logs like Abort but leaves the flag alone, for cases the script can go on from, such as a call
// on no object.
void FFrame::Warn(const TCHAR* Message)
{
	::KismetExecutionMessage(Message, ELogVerbosity::Warning, this);
}

FString FFrame::Describe() const
{
	const FString Function = Node ? Node->GetPathName() : FString(TEXT("None"));
	// The position is where reading stands, so in a handler's message it lies behind the token
	// being run and the operands already read.
	const int32 Offset = GetCodeOffset();
	return Offset == INDEX_NONE ? FString::Printf(TEXT("function %s"), *Function) : FString::Printf(TEXT("function %s, offset %d"), *Function, Offset);
}

namespace
{
	// Walks expressions without looking at their references.
	class FSkipArchive : public FArchiveUObject
	{
	public:
		void SerializeObject(UObject*&) override {}
		void SerializeName(FName&) override {}
		void SerializeField(FField*&) override {}
	};
}

// Moves past one whole expression without running it, by walking it with the script serializer.
// Used where a value or an argument cannot be put anywhere.
bool FFrame::SkipExpression()
{
	if (!Code || !Node)
	{
		return false;
	}
	FSkipArchive Ar;
	int32 Offset = GetCodeOffset();
	// Offset is advanced by the walk to the first byte behind the expression.
	const EExprToken Token = SerializeScriptExpr(Node, Offset, Ar);
	// An offset equal to the length is allowed, since the expression may be the last one; only one
	// beyond it is malformed.
	if (Ar.IsError() || Token == EX_Max || Offset > Node->Script.Num())
	{
		Abort(TEXT("Malformed bytecode while skipping an expression"));
		return false;
	}
	Code = CodeStart + Offset;
	return true;
}

bool FFrame::SkipToEndOfParms()
{
	if (!Code)
	{
		// A frame without code has its arguments in a block, so there is nothing to skip and that
		// counts as success.
		return true;
	}
	while (!bAbortingExecution)
	{
		if (!HasCode())
		{
			Abort(TEXT("A call has no end of its parameters"));
			return false;
		}
		// This is the call's own marker: those of calls nested in its arguments are passed over
		// inside SkipExpression, which takes whole expressions.
		if (*Code == EX_EndFunctionParms)
		{
			++Code;
			return true;
		}
		if (!SkipExpression())
		{
			return false;
		}
	}
	return false;
}

// UFunction

void UFunction::Invoke(UObject* Obj, FFrame& Stack, void* const Result)
{
	if (!Func)
	{
		// A function whose entry was never bound stops the frame it was called with.
		Stack.Abort(*FString::Printf(TEXT("%s has no native entry"), *GetPathName()));
		return;
	}
	Func(Obj, Stack, Result);
}

// UObject

void UE::CoreUObject::Private::ReleaseEventGraphFrames(const UObject* Object)
{
	// Object is handled in both roles it may have: as an owner of frames and as the graph that
	// frames belong to. If A has frames of G1 and G2, releasing A takes it off both lists, while
	// releasing G1 takes only that one frame from A.
	FEventGraphFrames& State = GetEventGraphFrames();
	// Answered without the lock, so releasing an object costs one load as long as no frame exists.
	if (!State.bAny.load(std::memory_order_acquire))
	{
		return;
	}
	// Declared outside the locked block, so its destructor runs after the lock is released.
	TArray<FEventGraphFrame> Released;
	{
		FScopeLock ScopeLock(&State.Lock);
		if (TArray<FEventGraphFrame>* Frames = State.ByObject.Find(Object))
		{
			// The list is moved out before its entry is removed, which keeps the frames alive
			// until the end of the function.
			Released = MoveTemp(*Frames);
			State.ByObject.Remove(Object);
			for (const FEventGraphFrame& Frame : Released)
			{
				// Must be found, since a frame and its listing under the graph are added together.
				TArray<const UObject*>& Holders = State.ObjectsByGraph.FindChecked(Frame.Graph);
				Holders.RemoveSingleSwap(Object);
				if (Holders.IsEmpty())
				{
					State.ObjectsByGraph.Remove(Frame.Graph);
				}
			}
		}
		// A graph function going away takes the frames laid out by it along.
		TArray<const UObject*> Holders;
		// The listing is taken out as a whole, so the loop works on its own copy and has only
		// ByObject left to update.
		if (State.ObjectsByGraph.RemoveAndCopyValue(Object, Holders))
		{
			for (const UObject* Holder : Holders)
			{
				TArray<FEventGraphFrame>& Frames = State.ByObject.FindChecked(Holder);
				const int32 Index = Frames.IndexOfByPredicate([Object](const FEventGraphFrame& Frame) { return Frame.Graph == Object; });
				checkf(Index != INDEX_NONE, TEXT("Internal error: an object listed under a graph has no frame of it"));
				// Moved into Released before the element is removed, so the values are not
				// destroyed here under the lock.
				Released.Add(MoveTemp(Frames[Index]));
				Frames.RemoveAt(Index);
				if (Frames.IsEmpty())
				{
					State.ByObject.Remove(Holder);
				}
			}
		}
		// Computed from the map while the lock is still held, so it cannot overwrite the true that
		// another thread sets when it adds a frame.
		State.bAny.store(State.ByObject.Num() > 0, std::memory_order_release);
	}
	// Values are destroyed outside the lock: destroying one may release another frame.
}

void UE::CoreUObject::Private::AddEventGraphFrameReferences(UObject* Object, FReferenceCollector& Collector)
{
	FEventGraphFrames& State = GetEventGraphFrames();
	if (!State.bAny.load(std::memory_order_acquire))
	{
		return;
	}
	TArray<FEventGraphFrame> Frames;
	{
		FScopeLock ScopeLock(&State.Lock);
		if (const TArray<FEventGraphFrame>* Found = State.ByObject.Find(Object))
		{
			// Copying the shared pointers keeps the frames alive after the lock is released, so
			// the collector is called without holding it.
			Frames = *Found;
		}
	}
	for (const FEventGraphFrame& Frame : Frames)
	{
		// The graph describes the layout of the block. Objects held only by a graph's lasting
		// variables are reported here.
		Collector.AddPropertyReferences(Frame.Graph, Frame.Locals->Get(), Object);
	}
}

void UObject::ProcessInternal(UObject* Context, FFrame& Stack, void* const Result)
{
	// Lives until the function returns, so nested script calls are counted on top of this one.
	FScriptDepthGuard Depth;
	if (!Depth.IsAllowed())
	{
		Stack.Abort(TEXT("Infinite script recursion detected"));
		return;
	}
	UFunction* Function = Stack.Node;
	// A function with an event graph passes even when its own Script is empty.
	if (!Function || (Function->Script.Num() == 0 && !Function->EventGraphFunction))
	{
		// An event without a body does nothing.
		return;
	}
	FScriptFrameScope Scope(Stack);
	if (UFunction* EventGraph = Function->EventGraphFunction)
	{
		// The body lives in the event graph: its parameters are copied into the graph's
		// variables of the same names, then the graph runs from the event's offset. The graph's
		// variables are one frame per object that lasts between calls, so a latent action's
		// resume reads the parameters and results its event left there.
		const TSharedPtr<FScopedLocals> GraphLocals = FindOrAddEventGraphFrame(Context, EventGraph);
		// The loop ends at the first property that is no parameter, so it relies on parameters
		// coming before locals.
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
		{
			FProperty* Target = EventGraph->FindPropertyByName(It->GetFName());
			// A parameter without a variable of the same name and type in the graph is passed
			// over, and the graph then keeps the value it had.
			if (Target && Target->SameType(*It))
			{
				// The graph's variable and the event's parameter sit at their own offsets.
				Target->CopyCompleteValue(Target->ContainerPtrToValuePtr<void>(GraphLocals->Get()), It->ContainerPtrToValuePtr<void>(Stack.Locals));
			}
		}
		// The graph gets a frame of its own over the lasting variables; its previous frame is the
		// event's.
		FFrame GraphFrame(Context, EventGraph, GraphLocals->Get(), &Stack);
		FScriptFrameScope GraphScope(GraphFrame);
		// A bad offset aborts the new frame, and RunScript then returns at once without running a
		// statement. The jump counts as the first towards the frame's limit.
		GraphFrame.JumpTo(static_cast<CodeSkipSizeType>(Function->EventGraphCallOffset));
		// No result is passed, so a value returned by the graph is dropped.
		RunScript(Context, GraphFrame, nullptr);
		return;
	}
	RunScript(Context, Stack, Result);
}

void UObject::CallFunction(FFrame& Stack, void* const Result, UFunction* Function)
{
	FProperty* ReturnProperty = Function->GetReturnProperty();
	// Checked before the arguments run. A function without a return value gives an unchecked type,
	// which is refused where, say, an int is expected.
	if (Result && !Stack.AcceptsResult(ReturnProperty ? FScriptValueType{EScriptValueKind::Property, ReturnProperty, nullptr} : FScriptValueType{}))
	{
		return;
	}
	// A call whose value nobody reads still needs somewhere to put it.
	TUniquePtr<FScopedValue> DiscardedResult;
	void* ResultAddress = ReturnProperty ? Result : nullptr;
	if (!ResultAddress && ReturnProperty)
	{
		// Built from the return property, so that the callee writes into a constructed value of
		// the right size, which is destroyed with it.
		DiscardedResult = MakeUnique<FScopedValue>(ReturnProperty);
		ResultAddress = DiscardedResult->Get();
	}

	// A native reads its arguments from the caller's frame itself, so neither locals nor a new
	// frame are made for it.
	if (Function->HasAnyFunctionFlags(FUNC_Native))
	{
		if (!CanRunNative(this, Function))
		{
			Stack.Abort(*FString::Printf(TEXT("%s was called on %s, which is not a %s"), *Function->GetName(), *GetFullName(), *Function->GetOwnerClass()->GetName()));
			return;
		}
		// Saved because arguments of a native call can contain native calls, which use the same
		// two fields of the frame.
		UFunction* SavedNative = Stack.CurrentNativeFunction;
		FField* SavedChain = Stack.PropertyChainForCompiledIn;
		Stack.CurrentNativeFunction = Function;
		Stack.PropertyChainForCompiledIn = Function->ChildProperties;
		Function->Invoke(this, Stack, ResultAddress);
		Stack.CurrentNativeFunction = SavedNative;
		Stack.PropertyChainForCompiledIn = SavedChain;
		return;
	}

	FScopedLocals Locals(Function);
	FFrame NewStack(this, Function, Locals.Get(), &Stack);
	TArray<FOutParmRec> OutRecs;
	OutRecs.Reserve(Function->NumParms);
	for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		FProperty* Property = *It;
		uint8* LocalAddress = Property->ContainerPtrToValuePtr<uint8>(Locals.Get());
		if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			// The return value takes no argument from the bytecode, so it is recorded with its own
			// place in the locals and nothing is stepped.
			OutRecs.Add(FOutParmRec{Property, LocalAddress, nullptr});
			continue;
		}
		// Looked at before stepping, as the marker would otherwise be run as an argument.
		if (!Stack.HasCode() || *Stack.Code == EX_EndFunctionParms)
		{
			Stack.Abort(*FString::Printf(TEXT("A call of %s has fewer arguments than parameters"), *Function->GetName()));
			return;
		}
		// Cleared for each argument, so that one that names no variable is not given the address
		// of the one before it.
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.MostRecentProperty = nullptr;
		// Arguments belong to the caller, so they are evaluated in its frame and on its object;
		// only the value goes into the new locals.
		Stack.StepAs(Stack.Object, LocalAddress, Property);
		if (Property->HasAnyPropertyFlags(CPF_OutParm))
		{
			// If the argument named a variable, the callee works on that variable directly. If it
			// was a constant, the callee gets its own slot, and what it writes there is lost when
			// the call ends.
			OutRecs.Add(FOutParmRec{Property, Stack.MostRecentPropertyAddress ? Stack.MostRecentPropertyAddress : LocalAddress, nullptr});
		}
	}
	Stack.Finish();
	if (Stack.bAbortingExecution)
	{
		return;
	}
	// Linked after the last record was added, because the array may move its elements while it
	// grows and the links are their addresses.
	for (int32 Index = 0; Index + 1 < OutRecs.Num(); ++Index)
	{
		OutRecs[Index].NextOutParm = &OutRecs[Index + 1];
	}
	NewStack.OutParms = OutRecs.Num() ? &OutRecs[0] : nullptr;
	Function->Invoke(this, NewStack, ResultAddress);
}

// The entry from native code. Parms is a block in the function's own parameter layout and may be
// null, in which case script parameters keep their initial values and no outputs are copied back.
void UObject::ProcessEvent(UFunction* Function, void* Parms)
{
	checkf(Function, TEXT("ProcessEvent may only be called with a function"));
	uint8* ParmBytes = static_cast<uint8*>(Parms);
	if (Function->HasAnyFunctionFlags(FUNC_Native))
	{
		if (!CanRunNative(this, Function))
		{
			KismetExecutionMessage(*FString::Printf(TEXT("%s was called on %s, which is not a %s"), *Function->GetName(), *GetFullName(),
									   *Function->GetOwnerClass()->GetName()),
				ELogVerbosity::Warning, FFrame::GetTopFrame());
			return;
		}
		if (Function->Invoker)
		{
			// An invoker takes the block as it is, so no frame is needed.
			Function->Invoker(this, Parms);
			return;
		}
		// The native entry reads its arguments from the parameter block, never from bytecode (a
		// script function given a native entry keeps its Script).
		FFrame Stack(this, Function, Parms, FFrame::GetTopFrame(), Function->ChildProperties);
		Stack.Code = nullptr;
		FScriptFrameScope Scope(Stack);
		TArray<FOutParmRec> OutRecs;
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
		{
			if (It->HasAnyPropertyFlags(CPF_OutParm))
			{
				// The outputs of a native point into the caller's block, so nothing has to be
				// copied back after the call.
				OutRecs.Add(FOutParmRec{*It, It->ContainerPtrToValuePtr<uint8>(Parms), nullptr});
			}
		}
		for (int32 Index = 0; Index + 1 < OutRecs.Num(); ++Index)
		{
			OutRecs[Index].NextOutParm = &OutRecs[Index + 1];
		}
		Stack.OutParms = OutRecs.Num() ? &OutRecs[0] : nullptr;
		// MAX_uint16 marks a function without a return value. With an offset of 8 the result goes
		// to the eighth byte after the start of Parms; without a block there is no place for it.
		void* Result = Function->ReturnValueOffset != MAX_uint16 && Parms ? ParmBytes + Function->ReturnValueOffset : nullptr;
		Function->Invoke(this, Stack, Result);
		return;
	}
	if (Function->Script.Num() == 0 && !Function->EventGraphFunction)
	{
		// An implementable event that nothing implements.
		return;
	}

	// Script: a locals block with the parameters copied in; everything the function writes lands
	// there and the outputs are copied back when it returns.
	FScopedLocals Locals(Function);
	TArray<FOutParmRec> OutRecs;
	FProperty* ReturnProperty = nullptr;
	for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		if (Parms)
		{
			// The block and the locals share the function's offsets, so one property serves to
			// address both.
			It->CopyCompleteValue_InContainer(Locals.Get(), Parms);
		}
		if (It->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			ReturnProperty = *It;
		}
		if (It->HasAnyPropertyFlags(CPF_OutParm))
		{
			// This list also decides what is copied back below, so the return value has to carry
			// CPF_OutParm as well to reach Parms.
			OutRecs.Add(FOutParmRec{*It, It->ContainerPtrToValuePtr<uint8>(Locals.Get()), nullptr});
		}
	}
	for (int32 Index = 0; Index + 1 < OutRecs.Num(); ++Index)
	{
		OutRecs[Index].NextOutParm = &OutRecs[Index + 1];
	}
	FFrame Stack(this, Function, Locals.Get(), FFrame::GetTopFrame());
	Stack.OutParms = OutRecs.Num() ? &OutRecs[0] : nullptr;
	// The result is written into the return parameter's slot in the locals, from where it goes
	// back with the other outputs.
	void* Result = ReturnProperty ? ReturnProperty->ContainerPtrToValuePtr<uint8>(Locals.Get()) : nullptr;
	Function->Invoke(this, Stack, Result);
	if (!Parms)
	{
		return;
	}
	// Copied before Locals goes out of scope and destroys the values.
	for (const FOutParmRec& Out : OutRecs)
	{
		Out.Property->CopyCompleteValue_InContainer(Parms, Locals.Get());
	}
}

// Registration of hand-written natives.

namespace UE::CoreUObject::Private
{
	// The native entry for functions that take a parameter block: collects the arguments from the
	// caller's bytecode into a block, runs the invoker on it and hands the outputs back.
	void ExecParmsInvoker(UObject* Context, FFrame& Stack, void* const Result)
	{
		// CallFunction sets this field before it invokes a native; without it the entry cannot
		// know which function it stands for.
		UFunction* Function = Stack.CurrentNativeFunction;
		if (!Function || !Function->Invoker)
		{
			Stack.Abort(TEXT("A parameter-block native was called without its function"));
			return;
		}
		if (!Stack.Code)
		{
			// Called through ProcessEvent with the block itself as locals.
			Function->Invoker(Context, Stack.Locals);
			return;
		}
		FScopedLocals Parms(Function);
		TArray<TPair<FProperty*, uint8*>> Outs;
		FProperty* ReturnProperty = nullptr;
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
		{
			if (It->HasAnyPropertyFlags(CPF_ReturnParm))
			{
				ReturnProperty = *It;
				// Not an argument in the bytecode; its slot in the block stays as constructed
				// until the invoker fills it.
				continue;
			}
			uint8* Address = It->ContainerPtrToValuePtr<uint8>(Parms.Get());
			Stack.MostRecentPropertyAddress = nullptr;
			Stack.StepAs(Stack.Object, Address, *It);
			// Outputs for arguments that named no variable are not recorded, and their values go
			// away with the block.
			if (It->HasAnyPropertyFlags(CPF_OutParm) && Stack.MostRecentPropertyAddress)
			{
				Outs.Add(TPair<FProperty*, uint8*>(*It, Stack.MostRecentPropertyAddress));
			}
		}
		Stack.Finish();
		// Tested before the invoker runs, so a native is not called with arguments that are
		// missing or of the wrong type.
		if (Stack.bAbortingExecution)
		{
			return;
		}
		Function->Invoker(Context, Parms.Get());
		// Written back only after the call, so the native works on its own copies; a script
		// callee, by contrast, writes to the caller's variables as it runs.
		for (const TPair<FProperty*, uint8*>& Out : Outs)
		{
			Out.Key->CopyCompleteValue(Out.Value, Out.Key->ContainerPtrToValuePtr<uint8>(Parms.Get()));
		}
		// Result is null when there is nowhere to put the value, and the block then simply drops
		// it.
		if (ReturnProperty && Result)
		{
			ReturnProperty->CopyCompleteValue(Result, ReturnProperty->ContainerPtrToValuePtr<uint8>(Parms.Get()));
		}
	}
}
