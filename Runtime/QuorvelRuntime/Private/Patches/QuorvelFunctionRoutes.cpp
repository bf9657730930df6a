/*
 * Replaces Blueprint functions and class defaults on behalf of Mods, and decides at each routed
 * call which replacement runs. Apply validates a patch, prepares its functions, then swaps the
 * native entry point of each host function for RoutedCall and records the replacement in the
 * process-wide registry. When the host function is called, RoutedCall looks up its route, picks
 * the first entry that fits the calling world, gathers the arguments into its own block, runs the
 * chosen function and copies the outputs back. Stateful replacements run on an executor actor that
 * EnsureExecutor finds or spawns. Defaults have no call to intercept, so the winning value is
 * written straight into the class default object.
 */
#include "Patches/QuorvelFunctionRoutes.h"

#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelLog.h"
#include "Packages/QuorvelFunctionPatchTexts.h"
#include "Patches/QuorvelFunctionPatchValidation.h"
#include "Patches/QuorvelWholeValueText.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Stack.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"


namespace Messages = QuorvelFunctionPatchMessages;
namespace Text = QuorvelFunctionPatchText;

namespace
{
	// Property text export flag: values are written in their delimited form.
	constexpr int32 PortDelimited = 1;
	// Parameter blocks up to this size live on the stack of the routed call.
	constexpr int32 InlineParmsSize = 1024;

	// Strict ordering in which the entry that sorts first wins. For example, Order 1 "b", Order 1
	// "A" and Order 0 "z" sort to z, A, b: Order decides first, and the Mod id breaks the tie
	// regardless of case.
	template <typename EntryType>
	bool EntryPrecedes(const EntryType& A, const EntryType& B)
	{
		if (A.Order != B.Order)
		{
			return A.Order < B.Order;
		}
		return A.ModId.Compare(B.ModId, ESearchCase::IgnoreCase) < 0;
	}

	template <typename EntryType>
	void SortWinningOrder(TArray<EntryType>& Entries)
	{
		Entries.StableSort(EntryPrecedes<EntryType>);
	}

	// Makes a transient, linked and bound copy of Function inside Class.
	UFunction* DuplicateIntoClass(UFunction* Function, UClass* Class, FName Name)
	{
		UFunction* Copy = static_cast<UFunction*>(StaticDuplicateObject(Function, Class, Name, RF_AllFlags));
		// RF_AllFlags carried over the source's flags. Standalone would keep the copy alive
		// without a reference, and Transient keeps it from being saved with the class.
		Copy->ClearFlags(EObjectFlags(RF_Public | RF_Standalone));
		Copy->SetFlags(RF_Transient);
		Copy->StaticLink(true);
		Copy->Bind();
		return Copy;
	}

	// The function that a patch of Target routes: Target's own function, or a new override of the
	// inherited one. Each class is routed on its own, so a Mod that patches a parent's function
	// never serves the parent's objects through a child's route, nor the other way round. The
	// override is made from the inherited function as it was before any route: a routed parent
	// gives its kept baseline with the flags, entry point and event-graph reference it had.
	UFunction* RoutedFunction(UClass* Target, UFunction* Host, bool& bOutCreatedOverride)
	{
		bOutCreatedOverride = false;
		if (Host->GetOwnerClass() == Target)
		{
			return Host;
		}
		// A routed Host already has RoutedCall as its entry point and changed flags, so copying it
		// directly would carry the parent's routing into the child.
		const FQuorvelFunctionRoute* ParentRoute = FQuorvelFunctionRouteRegistry::Get().Routes.Find(Host);
		UFunction* Override = DuplicateIntoClass(ParentRoute != nullptr ? ParentRoute->Baseline : Host, Target, Host->GetFName());
		if (ParentRoute != nullptr)
		{
			Override->FunctionFlags = ParentRoute->SavedFlags;
			Override->SetNativeFunc(ParentRoute->SavedNative);
			Override->EventGraphFunction = ParentRoute->SavedEventGraphFunction;
		}
		// Host becomes the super function, so the new function stands as an ordinary override of
		// it.
		Override->SetSuperStruct(Host);
		Target->AddFunctionToFunctionMap(Override, Override->GetFName());
		// Lookups by name may have cached the inherited function for this class; without clearing
		// them they could keep finding Host instead of the override.
		Target->ClearFunctionMapsCaches();
		bOutCreatedOverride = true;
		return Override;
	}

	// Returns the route of Function, installing it on first use. The reference points into the
	// Routes map, so it must not be kept across a later addition to that map.
	FQuorvelFunctionRoute& FindOrAddRoute(UClass* Target, UFunction* Function, bool bCreatedOverride)
	{
		FQuorvelFunctionRouteRegistry& Registry = FQuorvelFunctionRouteRegistry::Get();
		if (FQuorvelFunctionRoute* Existing = Registry.Routes.Find(Function))
		{
			return *Existing;
		}
		FQuorvelFunctionRoute Route;
		Route.Function = Function;
		// The baseline is copied and the saved fields are read before Function is changed below.
		// In the other order the baseline would itself enter RoutedCall, which has no route for
		// it.
		Route.Baseline = DuplicateIntoClass(Function, Target, Text::UniqueName(Target, TEXT("__QuorvelBaseline")));
		Route.Baseline->SetNativeFunc(Function->GetNativeFunc());
		Route.SavedFlags = Function->FunctionFlags;
		Route.SavedNative = Function->GetNativeFunc();
		Route.SavedEventGraphFunction = Function->EventGraphFunction;
		Route.bCreatedOverride = bCreatedOverride;
		// With FUNC_Native set, the script VM calls the native pointer with the caller's frame
		// instead of running the function's bytecode, which is why RoutedCall has to read the
		// arguments itself.
		Function->FunctionFlags = EFunctionFlags(Function->FunctionFlags | FUNC_Native);
		Function->EventGraphFunction = nullptr;
		Function->SetNativeFunc(&QuorvelFunctionPatches::RoutedCall);
		return Registry.Routes.Add(Function, MoveTemp(Route));
	}

	// The current value of a default, as complete property text, to be given back on removal.
	FString ExportBaseline(UClass* Class, const FString& PropertyPath)
	{
		void* Address = nullptr;
		const FProperty* Property = QuorvelFunctionPatches::ResolveDefaultPath(Class, PropertyPath, &Address);
		return Property != nullptr ? QuorvelWholeValueText::Export(*Property, Address, Class->GetDefaultObject(), PortDelimited) : FString();
	}

	// Looks for a world in the called object first, then outwards through the calling script
	// frames, and last in GWorld, which counts only when it is a game world. The result can be
	// null, and ChooseEntry handles that case separately.
	UWorld* WorldOfCall(UObject* Context, const FFrame& Stack)
	{
		if (UWorld* World = Context != nullptr ? Context->GetWorld() : nullptr)
		{
			return World;
		}
		for (const FFrame* Frame = &Stack; Frame != nullptr; Frame = Frame->PreviousFrame)
		{
			if (UWorld* World = Frame->Object != nullptr ? Frame->Object->GetWorld() : nullptr)
			{
				return World;
			}
		}
		return GWorld != nullptr && GWorld->IsGameWorld() ? GWorld : nullptr;
	}

	// Entries are in winning order, so the first match wins. Null means that the baseline runs.
	const FQuorvelFunctionRouteEntry* ChooseEntry(const FQuorvelFunctionRoute& Route, const UWorld* World)
	{
		for (const FQuorvelFunctionRouteEntry& Entry : Route.Entries)
		{
			const UQuorvelSubsystem* Owner = Entry.Owner.Get();
			if (Owner == nullptr)
			{
				continue;
			}
			// A non-game world, such as the editor's, always gets the baseline. In a game world
			// only entries of the same game instance count, so two game instances in one process
			// each get the replacements of their own subsystem.
			if (World != nullptr)
			{
				if (!World->IsGameWorld())
				{
					return nullptr;
				}
				if (Owner->GetGameInstance() == World->GetGameInstance())
				{
					return &Entry;
				}
			}
			else if (Entry.ExecutorClass == nullptr && Owner->GetWorld() == nullptr)
			{
				return &Entry;
			}
		}
		return nullptr;
	}

	// The parameter block of one routed call: on the stack up to InlineParmsSize bytes.
	class FRoutedParms
	{
	public:
		explicit FRoutedParms(UFunction* InFunction)
			: Function(InFunction)
		{
			const int32 Size = FMath::Max(Function->GetStructureSize(), 1);
			if (Size > InlineParmsSize || Function->GetMinAlignment() > static_cast<int32>(alignof(std::max_align_t)))
			{
				// The extra bytes leave room to move the start up to an aligned address. A block
				// of 2000 bytes with alignment 16 reserves 2016; the start moves by at most 15, so
				// the block still fits.
				Heap.SetNumUninitialized(Size + Function->GetMinAlignment());
				Data = Align(Heap.GetData(), static_cast<uint64>(Function->GetMinAlignment()));
			}
			else
			{
				Data = Inline;
			}
			// The memory is raw until here. Parameters such as strings and arrays must be
			// constructed before a value is copied into them, and the destructor undoes this with
			// DestroyStruct.
			Function->InitializeStruct(Data);
		}
		~FRoutedParms() { Function->DestroyStruct(Data); }
		// Data may point into this object's own Inline buffer, so a copy would refer to the memory
		// of another object.
		FRoutedParms(const FRoutedParms&) = delete;
		FRoutedParms& operator=(const FRoutedParms&) = delete;

		uint8* Get() const { return Data; }

	private:
		UFunction* Function;
		uint8* Data = nullptr;
		alignas(std::max_align_t) uint8 Inline[InlineParmsSize];
		TArray<uint8> Heap;
	};

	// Where the caller's variable for an out parameter lives, so that its value can be written
	// back after the call.
	struct FOutTarget
	{
		FProperty* Property;
		uint8* Address;
	};

	void CopyValue(const FProperty* Property, void* Dest, const void* Source)
	{
		if (Property->IsPlainOldData())
		{
			FMemory::Memcpy(Dest, Source, Property->GetSize());
		}
		else
		{
			Property->CopyCompleteValue(Dest, Source);
		}
	}
}

FQuorvelFunctionRouteRegistry& FQuorvelFunctionRouteRegistry::Get()
{
	static FQuorvelFunctionRouteRegistry Registry;
	return Registry;
}

// The containers hold raw pointers that the garbage collector sees only through these calls. The
// keys of Routes need no report of their own because FindOrAddRoute stores the same pointer in
// Route.Function. An executor's host is held weakly and is not kept alive by its record.
void FQuorvelFunctionRouteRegistry::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (TPair<UFunction*, FQuorvelFunctionRoute>& Pair : Routes)
	{
		FQuorvelFunctionRoute& Route = Pair.Value;
		Collector.AddReferencedObject(Route.Function);
		Collector.AddReferencedObject(Route.Baseline);
		Collector.AddReferencedObject(Route.SavedEventGraphFunction);
		for (FQuorvelFunctionRouteEntry& Entry : Route.Entries)
		{
			Collector.AddReferencedObject(Entry.Function);
			Collector.AddReferencedObject(Entry.ExecutorClass);
		}
	}
	for (TPair<FString, FQuorvelDefaultRoute>& Pair : Defaults)
	{
		Collector.AddReferencedObject(Pair.Value.Class);
	}
	for (FQuorvelExecutorRecord& Record : Executors)
	{
		Collector.AddReferencedObject(Record.Executor);
	}
}

void QuorvelFunctionPatches::SortEntries(TArray<FQuorvelFunctionRouteEntry>& Entries)
{
	SortWinningOrder(Entries);
}

void QuorvelFunctionPatches::SortEntries(TArray<FQuorvelDefaultRouteEntry>& Entries)
{
	SortWinningOrder(Entries);
}

bool QuorvelFunctionPatches::Apply(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelFunctionPatch* Patch,
	const UQuorvelContract* Contract, FString& OutError)
{
	check(IsInGameThread());
	if (Owner == nullptr)
	{
		OutError = Messages::InvalidPatch;
		return false;
	}
	// The steps below use the target class, the implementation class and the host functions
	// without null checks, so they depend on this having succeeded.
	if (!Validate(Patch, Contract, OutError))
	{
		return false;
	}
	UBlueprintGeneratedClass* Target = LoadBlueprintClass(Patch->TargetClass);
	UBlueprintGeneratedClass* Implementation = LoadBlueprintClass(Patch->ImplementationClass);

	// Every replacement is prepared before anything changes.
	TArray<UFunction*> Prepared;
	TArray<UClass*> Executors;
	for (const FQuorvelFunctionReplacement& Entry : Patch->Functions)
	{
		UClass* Executor = Entry.ExecutorClass.IsNull() ? nullptr : LoadExecutorClass(Entry.ExecutorClass);
		UFunction* Function = nullptr;
		if (Executor != nullptr)
		{
			Function = Executor->FindFunctionByName(Entry.ImplementationName);
		}
		else if (UFunction* Source = Implementation->FindFunctionByName(Entry.ImplementationName))
		{
			Function = CopyIntoHost(Source, Target, OutError);
		}
		if (Function == nullptr)
		{
			// A reason already given by CopyIntoHost is kept; the general message only fills the
			// gap.
			if (OutError.IsEmpty())
			{
				OutError = Messages::SignatureOrPermission + Target->GetPathName() + TEXT(" :: ") + Entry.FunctionName.ToString();
			}
			return false;
		}
		Prepared.Add(Function);
		Executors.Add(Executor);
	}

	for (int32 Index = 0; Index < Patch->Functions.Num(); ++Index)
	{
		UFunction* Host = Target->FindFunctionByName(Patch->Functions[Index].FunctionName);
		bool bCreatedOverride = false;
		UFunction* Routed = RoutedFunction(Target, Host, bCreatedOverride);
		FQuorvelFunctionRoute& Route = FindOrAddRoute(Target, Routed, bCreatedOverride);
		// Applying the same Mod again replaces its entry instead of adding a second one. Entries
		// that another subsystem made for the same Mod id stay.
		Route.Entries.RemoveAll([Owner, &ModId](const FQuorvelFunctionRouteEntry& Entry) {
			return Entry.Owner.Get() == Owner && Entry.ModId.Equals(ModId, ESearchCase::IgnoreCase);
		});
		Route.Entries.Add(FQuorvelFunctionRouteEntry{Owner, ModId, Order, Prepared[Index], Executors[Index]});
		SortEntries(Route.Entries);
	}

	for (const FQuorvelDefaultReplacement& Entry : Patch->Defaults)
	{
		const FString Key = Text::DefaultKey(Target, Entry.PropertyPath);
		FQuorvelFunctionRouteRegistry& Registry = FQuorvelFunctionRouteRegistry::Get();
		FQuorvelDefaultRoute* Route = Registry.Defaults.Find(Key);
		if (Route == nullptr)
		{
			// The baseline is exported only when the route is first made, before any import.
			// Exporting it again later would record a Mod's value as the original.
			Route = &Registry.Defaults.Add(Key, FQuorvelDefaultRoute{Target, Entry.PropertyPath, ExportBaseline(Target, Entry.PropertyPath), {}});
		}
		Route->Entries.RemoveAll([Owner, &ModId](const FQuorvelDefaultRouteEntry& Existing) {
			return Existing.Owner.Get() == Owner && Existing.ModId.Equals(ModId, ESearchCase::IgnoreCase);
		});
		Route->Entries.Add(FQuorvelDefaultRouteEntry{Owner, ModId, Entry.Value, Order});
		SortEntries(Route->Entries);
		// The winner is imported, which need not be the value just added. With an entry of Order 2
		// present, adding Order 5 writes the Order 2 value again, while adding Order 1 makes the
		// new value the winner.
		ImportDefault(Route->Class, Route->PropertyPath, Route->Entries[0].Value);
	}
	return true;
}

void QuorvelFunctionPatches::ImportDefault(UClass* Class, const FString& PropertyPath, const FString& Value)
{
	void* Address = nullptr;
	const FProperty* Property = ResolveDefaultPath(Class, PropertyPath, &Address);
	if (Property != nullptr)
	{
		Property->ImportText_Direct(*Value, Address, Class->GetDefaultObject(), 0, GLog);
	}
}

AQuorvelEventExecutor* QuorvelFunctionPatches::EnsureExecutor(const FQuorvelFunctionRouteEntry& Entry, UObject* Host, UWorld* World)
{
	UQuorvelSubsystem* Owner = Entry.Owner.Get();
	UQuorvelExecutionScope* Scope = Owner != nullptr && World != nullptr ? Owner->EnsureModExecutionScope(World, Entry.ModId) : nullptr;
	if (Scope == nullptr || Scope->IsCancelled() || !IsValid(Host) || Host->HasAnyFlags(RF_BeginDestroyed))
	{
		return nullptr;
	}
	TArray<FQuorvelExecutorRecord>& Records = FQuorvelFunctionRouteRegistry::Get().Executors;
	// Dead records are dropped before the search, which calls into Record.Executor without
	// checking it.
	Records.RemoveAll([](const FQuorvelExecutorRecord& Record) {
		return Record.Executor == nullptr || !IsValid(Record.Executor) || Record.Executor->IsActorBeingDestroyed() || !Record.Owner.IsValid()
			|| !Record.Host.IsValid();
	});
	for (const FQuorvelExecutorRecord& Record : Records)
	{
		if (Record.Owner.Get() == Owner && Record.ModId.Equals(Entry.ModId, ESearchCase::IgnoreCase) && Record.Host.Get() == Host
			&& Record.Executor->GetClass() == Entry.ExecutorClass)
		{
			// A matching executor that is no longer active yields null rather than a replacement,
			// so this Mod does not get a second executor for the host while the first still
			// exists.
			return Record.Executor->IsExecutionActive() ? Record.Executor : nullptr;
		}
	}

	FActorSpawnParameters Parameters;
	// Construction is deferred so that InitializeExecution can bind the host and scope before
	// FinishSpawning runs the construction script. If binding fails, the half-spawned actor is
	// destroyed and never recorded.
	Parameters.bDeferConstruction = true;
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	Parameters.ObjectFlags = RF_Transient;
	AQuorvelEventExecutor* Executor = World->SpawnActor<AQuorvelEventExecutor>(Entry.ExecutorClass, FTransform::Identity, Parameters);
	if (Executor == nullptr)
	{
		return nullptr;
	}
	if (!Executor->InitializeExecution(Host, Scope))
	{
		Executor->Destroy();
		return nullptr;
	}
	Executor->FinishSpawning(FTransform::Identity);
	Records.Add(FQuorvelExecutorRecord{Owner, Entry.ModId, Host, Executor});
	return Executor;
}

void QuorvelFunctionPatches::RoutedCall(UObject* Context, FFrame& Stack, void* const Result)
{
	// In a call from script Stack.Node is the calling function, so the current native function,
	// when set, is the one that identifies the route.
	UFunction* Function = Stack.CurrentNativeFunction != nullptr ? Stack.CurrentNativeFunction : Stack.Node;
	const FQuorvelFunctionRoute* Route = FQuorvelFunctionRouteRegistry::Get().Routes.Find(Function);
	checkf(Route != nullptr, TEXT("Internal error: a routed call reached %s, which has no route"), Function ? *Function->GetPathName() : TEXT("no function"));

	const FQuorvelFunctionRouteEntry* Entry = ChooseEntry(*Route, WorldOfCall(Context, Stack));

	FRoutedParms Parms(Function);
	// A function has at most 255 parameters (NumParms is 8 bits wide).
	FOutTarget Outs[MAX_uint8];
	int32 NumOuts = 0;
	// True when the frame belongs to Function itself and has no bytecode to step. The arguments
	// then already lie in Stack.Locals and are copied from there; otherwise each one is evaluated
	// through the caller's frame, in declaration order.
	const bool bPreparedForFunction = Stack.Node == Function && Stack.Code == nullptr;
	FProperty* ReturnProperty = nullptr;
	for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		FProperty* Property = *It;
		if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			// The return value is not among the caller's arguments, so stepping the stack for it
			// would read past them. It is written to Result at the end.
			ReturnProperty = Property;
			continue;
		}
		uint8* Address = Property->ContainerPtrToValuePtr<uint8>(Parms.Get());
		if (bPreparedForFunction)
		{
			Property->CopyCompleteValue(Address, Property->ContainerPtrToValuePtr<uint8>(Stack.Locals));
			for (FOutParmRec* Out = Stack.OutParms; Out != nullptr; Out = Out->NextOutParm)
			{
				if (Out->Property == Property)
				{
					Outs[NumOuts++] = FOutTarget{Property, Out->PropAddr};
					break;
				}
			}
			continue;
		}
		// Stepping an argument sets this address only if the argument refers to a variable.
		// Without the reset, the address left by the previous parameter could be taken for this
		// one's out target.
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.MostRecentProperty = nullptr;
		if (Stack.Code != nullptr)
		{
			Stack.StepAs(Stack.Object, Address, Property);
		}
		else
		{
			Stack.StepExplicitProperty(Address, Property);
		}
		if (Property->HasAnyPropertyFlags(CPF_OutParm) && Stack.MostRecentPropertyAddress != nullptr)
		{
			Outs[NumOuts++] = FOutTarget{Property, Stack.MostRecentPropertyAddress};
		}
	}
	if (!bPreparedForFunction && Stack.Code != nullptr)
	{
		Stack.Finish();
	}
	// Nothing is run or written back if evaluating the arguments aborted the script.
	if (Stack.bAbortingExecution)
	{
		return;
	}

	if (Entry == nullptr)
	{
		// The baseline is a separate function with the saved entry point, so this call does not
		// come back into RoutedCall for the same route.
		Context->ProcessEvent(Route->Baseline, Parms.Get());
	}
	else if (Entry->ExecutorClass == nullptr)
	{
		Context->ProcessEvent(Entry->Function, Parms.Get());
	}
	else if (AQuorvelEventExecutor* Executor = EnsureExecutor(*Entry, Context, WorldOfCall(Context, Stack)))
	{
		Executor->ProcessEvent(Entry->Function, Parms.Get());
	}
	else
	{
		// The baseline does not step in here. The caller gets back its out arguments as they were
		// passed in, and a return value as InitializeStruct left it.
		UE_LOG(LogQuorvel, Error, Messages::ExecutorUnavailableFormat, *Function->GetPathName(), *Entry->ModId);
	}

	for (int32 Index = 0; Index < NumOuts; ++Index)
	{
		const FOutTarget& Out = Outs[Index];
		// Copying a value onto itself is skipped; an out address can lie in the parameter block
		// when stepping evaluated the argument in place.
		if (Out.Address != Out.Property->ContainerPtrToValuePtr<uint8>(Parms.Get()))
		{
			CopyValue(Out.Property, Out.Address, Out.Property->ContainerPtrToValuePtr<uint8>(Parms.Get()));
		}
	}
	if (ReturnProperty != nullptr && Result != nullptr)
	{
		CopyValue(ReturnProperty, Result, ReturnProperty->ContainerPtrToValuePtr<uint8>(Parms.Get()));
	}
}
