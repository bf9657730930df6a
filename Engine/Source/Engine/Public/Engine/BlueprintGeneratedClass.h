#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "Curves/CurveFloat.h"
#include "Curves/CurveLinearColor.h"
#include "Curves/CurveVector.h"
#include "Templates/SubclassOf.h"
#include "BlueprintGeneratedClass.generated.h"

class AActor;
class UBlueprint;
class UBlueprintGeneratedClass;

// Key events of input bindings. The values are the engine's.
UENUM(BlueprintType)
enum EInputEvent
{
	IE_Pressed = 0,
	IE_Released = 1,
	IE_Repeat = 2,
	IE_DoubleClick = 3,
	IE_Axis = 4,
	IE_MAX = 5,
};

// A key by name ("SpaceBar", "LeftMouseButton").
USTRUCT()
struct ENGINE_API FKey
{
	GENERATED_BODY()

	FKey() = default;
	explicit FKey(FName InKeyName) : KeyName(InKeyName) {}
	FName GetFName() const { return KeyName; }
	bool operator==(const FKey& Other) const { return KeyName == Other.KeyName; }

	UPROPERTY()
	FName KeyName;
};

// A key with the modifier keys that must be held with it.
USTRUCT()
struct ENGINE_API FInputChord
{
	GENERATED_BODY()

	UPROPERTY()
	FKey Key;
	UPROPERTY()
	bool bShift = false;
	UPROPERTY()
	bool bCtrl = false;
	UPROPERTY()
	bool bAlt = false;
	UPROPERTY()
	bool bCmd = false;
};

// A key event a Blueprint handles: the chord, pressed or released, and the function it calls.
USTRUCT()
struct ENGINE_API FBlueprintInputKeyDelegateBinding
{
	GENERATED_BODY()

	UPROPERTY()
	FInputChord InputChord;
	UPROPERTY()
	TEnumAsByte<EInputEvent> InputKeyEvent = IE_Pressed;
	UPROPERTY()
	FName FunctionNameToBind;
};

// An input action a Blueprint handles: the action, its key event and the function it calls.
USTRUCT()
struct ENGINE_API FBlueprintInputActionDelegateBinding
{
	GENERATED_BODY()

	UPROPERTY()
	FName InputActionName;
	UPROPERTY()
	TEnumAsByte<EInputEvent> InputKeyEvent = IE_Pressed;
	UPROPERTY()
	FName FunctionNameToBind;
};

// An input axis a Blueprint handles: the axis and the function that gets its value.
USTRUCT()
struct ENGINE_API FBlueprintInputAxisDelegateBinding
{
	GENERATED_BODY()

	UPROPERTY()
	FName InputAxisName;
	UPROPERTY()
	bool bConsumeInput = true;
	UPROPERTY()
	bool bExecuteWhenPaused = false;
	UPROPERTY()
	FName FunctionNameToBind;
};

// Records of what a generated class binds when an instance is made; input is not modelled, so
// they are records only.
UCLASS(Abstract)
class ENGINE_API UDynamicBlueprintBinding : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class ENGINE_API UInputKeyDelegateBinding : public UDynamicBlueprintBinding
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<FBlueprintInputKeyDelegateBinding> InputKeyDelegateBindings;
};

UCLASS()
class ENGINE_API UInputActionDelegateBinding : public UDynamicBlueprintBinding
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<FBlueprintInputActionDelegateBinding> InputActionDelegateBindings;
};

UCLASS()
class ENGINE_API UInputAxisDelegateBinding : public UDynamicBlueprintBinding
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<FBlueprintInputAxisDelegateBinding> InputAxisDelegateBindings;
};

// One component a Blueprint's construction script adds: its variable name, class, template, the
// nodes attached below it and the socket it attaches at. A root node may attach to a component
// the Blueprint inherits: a native one of a parent class's default object, or one a parent
// Blueprint's script adds (owned by the class named ParentComponentOwnerClassName).
UCLASS()
class ENGINE_API USCS_Node : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TSubclassOf<UObject> ComponentClass;
	UPROPERTY()
	TObjectPtr<UObject> ComponentTemplate = nullptr;
	UPROPERTY()
	TArray<TObjectPtr<USCS_Node>> ChildNodes;
	UPROPERTY()
	FName InternalVariableName;
	UPROPERTY()
	FName AttachToName;
	UPROPERTY()
	FName ParentComponentOrVariableName;
	UPROPERTY()
	FName ParentComponentOwnerClassName;
	UPROPERTY()
	bool bIsParentComponentNative = false;

	FName GetVariableName() const { return InternalVariableName; }
	void AddChildNode(USCS_Node* Child);
	// The template of the inherited component this node attaches to, found through Blueprint's
	// parent classes; null without one.
	UObject* GetParentComponentTemplate(const UBlueprint* Blueprint) const;
	// The template the components of ActualClass's actors are made from for this node (their
	// archetype). A node of a compiled class's script holds it. A node of a Blueprint's own script
	// stands for the copy the compiler made of it: the template of the node of the same variable
	// in the script of the class the Blueprint generated, the one in ActualClass's chain (an actor
	// made before a recompile keeps its old class), else the Blueprint's current class; null when
	// that class has no copy of the node (not compiled since the node was added).
	// Open choice: a class keeps no replacements of the templates of nodes it inherits, so a
	// subclass's actors get the inherited node's own template.
	UObject* GetActualComponentTemplate(const UBlueprintGeneratedClass* ActualClass) const;
};

// The components a Blueprint adds to its actors, as a tree of nodes.
UCLASS()
class ENGINE_API USimpleConstructionScript : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<TObjectPtr<USCS_Node>> RootNodes;

	// A new node inside this script (not yet placed in the tree).
	USCS_Node* CreateNode(UClass* ComponentClass, FName VariableName);
	void AddNode(USCS_Node* Node) { RootNodes.Add(Node); }
	// Every node of the tree, each root followed by its descendants depth first.
	TArray<USCS_Node*> GetAllNodes() const;
	// The node whose ChildNodes hold Node; null for a root or a node of another script.
	USCS_Node* FindParentNode(const USCS_Node* Node) const;
	// Gives Actor its own component for each node, made from the node's template (or of its class)
	// and named as the node's variable. A child node's component attaches to its parent node's; a
	// root node's to the actor's component named ParentComponentOrVariableName when it names one,
	// else to the root component, or becomes the root when the actor has none; each at the node's
	// socket (AttachToName). A component of the node's name and class the actor already has (made
	// from a spawn template) is kept. A node without a component class makes nothing below it.
	void ExecuteScriptOnActor(AActor* Actor) const;
};

// A track of a timeline: its name, and for value tracks the property the timeline writes.
USTRUCT()
struct ENGINE_API FTTTrackBase
{
	GENERATED_BODY()

	UPROPERTY()
	FName TrackName;
	UPROPERTY()
	bool bIsExternalCurve = false;
};

USTRUCT()
struct ENGINE_API FTTPropertyTrack : public FTTTrackBase
{
	GENERATED_BODY()

	UPROPERTY()
	FName PropertyName;
	FName GetPropertyName() const { return PropertyName; }
};

USTRUCT()
struct ENGINE_API FTTFloatTrack : public FTTPropertyTrack
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UCurveFloat> CurveFloat = nullptr;
};

USTRUCT()
struct ENGINE_API FTTVectorTrack : public FTTPropertyTrack
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UCurveVector> CurveVector = nullptr;
};

USTRUCT()
struct ENGINE_API FTTLinearColorTrack : public FTTPropertyTrack
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UCurveLinearColor> CurveLinearColor = nullptr;
};

USTRUCT()
struct ENGINE_API FTTEventTrack : public FTTTrackBase
{
	GENERATED_BODY()

	UPROPERTY()
	FName FunctionName;
	UPROPERTY()
	TObjectPtr<UCurveFloat> CurveKeys = nullptr;
};

// A timeline of a Blueprint: the variable that holds its component, the direction property and
// the tracks whose values the generated class receives.
UCLASS()
class ENGINE_API UTimelineTemplate : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	float TimelineLength = 5.0f;
	UPROPERTY()
	FName VariableName;
	UPROPERTY()
	FName DirectionPropertyName;
	UPROPERTY()
	TArray<FTTFloatTrack> FloatTracks;
	UPROPERTY()
	TArray<FTTVectorTrack> VectorTracks;
	UPROPERTY()
	TArray<FTTLinearColorTrack> LinearColorTracks;
	UPROPERTY()
	TArray<FTTEventTrack> EventTracks;

	// The curves of every track (events included), each once.
	void GetAllCurves(TSet<UCurveBase*>& InOutCurves) const;
};

// A class compiled from a Blueprint. Its own properties are laid out after the native parent's
// storage, its functions run bytecode, and script overrides of the parent's native and
// implementable events run in place of the native bodies (the VM finds the override by name on
// the object's class). The class default object starts as a copy of the parent's and then takes
// the Blueprint's defaults.
//
// The class, its skeleton ("SKEL_<Asset>_C") and the asset share one package; package files carry
// the class with its properties, functions and bytecode, and the members below as references.
//
// Blueprint graphs run as bytecode in the script VM; there is no separate graph interpreter. The
// compiler turns the node set into functions of this class: the event graph becomes
// UberGraphFunction, and each event is a function that enters it at its own offset
// (UFunction::EventGraphFunction and EventGraphCallOffset). The event graph's variables (event
// parameters and node results) live in one frame per object kept by the script VM beside the
// object, not in its properties: it lasts across latent resumes, the collector follows its object
// references, and it goes with the object or the graph function.
UCLASS()
class ENGINE_API UBlueprintGeneratedClass : public UClass
{
	GENERATED_BODY()

public:
	// The function that holds the event graph; events jump into it.
	UPROPERTY()
	TObjectPtr<UFunction> UberGraphFunction = nullptr;

	UPROPERTY()
	TArray<TObjectPtr<UDynamicBlueprintBinding>> DynamicBindingObjects;

	UPROPERTY()
	TObjectPtr<USimpleConstructionScript> SimpleConstructionScript = nullptr;

	UPROPERTY()
	TArray<TObjectPtr<UTimelineTemplate>> Timelines;

	// The templates the class's add-component calls make their components from, owned by the class
	// and named as the calls name them.
	UPROPERTY()
	TArray<TObjectPtr<UActorComponent>> ComponentTemplates;

	// The class's own template named TemplateName, or null.
	UActorComponent* FindComponentTemplateByName(FName TemplateName) const;
	// The actual template of the construction-script node of that variable name in this class's
	// script or a generated parent's (the nearest holding the name), when it is of exactly
	// ArchetypeClass: what an actor's component made from that node has as archetype.
	UObject* FindArchetype(const UClass* ArchetypeClass, FName ArchetypeName) const override;

	// A class named Name in Outer below Parent, with no properties or functions of its own yet:
	// add them, then call LinkGeneratedClass.
	static UBlueprintGeneratedClass* CreateGeneratedClass(UObject* Outer, FName Name, UClass* Parent, UBlueprint* GeneratedBy = nullptr);
	// Lays out the properties after the parent's storage, links and binds the functions, and
	// (re)makes the class default object from the parent's.
	void LinkGeneratedClass();
	// Copies every property the parent knows from the parent's default object into this class's
	// default object (made when missing); the class's own properties keep their initial values.
	UObject* InitializeDefaultObjectFromParent();

	// Runs the construction scripts of ThisClass and its generated parents on Actor, the
	// root-most class's first, so a class's nodes can attach to components its parents add.
	static void CreateComponentsForActor(const UClass* ThisClass, AActor* Actor);

	// The binding object of exactly BindingClass that ThisClass holds (a generated class), or null.
	static UDynamicBlueprintBinding* GetDynamicBindingObject(const UClass* ThisClass, UClass* BindingClass);
};
