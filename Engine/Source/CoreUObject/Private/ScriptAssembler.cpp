/*
 * Builds VM bytecode by appending tokens and raw operands to the Script array of the struct or
 * function it was made for; calls chain, and their order is the order of the bytes. Two kinds of
 * operand are not yet known when written and go in as zero: EndContext patches the skip of the
 * innermost open context, and Finish patches jump targets from the recorded labels. The static
 * helpers make the classes, properties and functions that such code runs in. Properties are added
 * before the link calls, and Finish comes after the last label and jump.
 */
#include "UObject/ScriptAssembler.h"

#include "UObject/UObjectGlobals.h"

FScriptAssembler::FScriptAssembler(UStruct* InFunction)
	: Function(InFunction)
{
	checkf(Function, TEXT("FScriptAssembler may only be made for a struct or function"));
}

void FScriptAssembler::Append(const void* Data, int32 Size)
{
	// Growing the array may move it, which is why the class keeps offsets into Script between
	// calls and no pointers. Operands land without alignment.
	const int32 At = Function->Script.AddUninitialized(Size);
	FMemory::Memcpy(Function->Script.GetData() + At, Data, static_cast<SIZE_T>(Size));
}

int32 FScriptAssembler::Offset() const
{
	return Function->Script.Num();
}

FScriptAssembler& FScriptAssembler::Token(EExprToken InToken)
{
	return Byte(static_cast<uint8>(InToken));
}

FScriptAssembler& FScriptAssembler::Byte(uint8 Value)
{
	Append(&Value, 1);
	return *this;
}

FScriptAssembler& FScriptAssembler::Int(int32 Value)
{
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::SkipCount(CodeSkipSizeType Value)
{
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::Name(FName Value)
{
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::Object(UObject* Value)
{
	const ScriptPointerType Raw = static_cast<ScriptPointerType>(reinterpret_cast<UPTRINT>(Value));
	Append(&Raw, sizeof(Raw));
	return *this;
}

FScriptAssembler& FScriptAssembler::Field(FField* Value)
{
	// The pointer itself is the operand, widened to ScriptPointerType; EndContext counts on that
	// width for the r-value property.
	const ScriptPointerType Raw = static_cast<ScriptPointerType>(reinterpret_cast<UPTRINT>(Value));
	Append(&Raw, sizeof(Raw));
	return *this;
}

// The property must belong to the very function that runs the code, since the VM looks the pointer
// up among that function's own properties and aborts when it is not there.
FScriptAssembler& FScriptAssembler::Local(FProperty* Property)
{
	return Token(EX_LocalVariable).Field(Property);
}

FScriptAssembler& FScriptAssembler::LocalOut(FProperty* Property)
{
	return Token(EX_LocalOutVariable).Field(Property);
}

FScriptAssembler& FScriptAssembler::Instance(FProperty* Property)
{
	return Token(EX_InstanceVariable).Field(Property);
}

FScriptAssembler& FScriptAssembler::Default(FProperty* Property)
{
	return Token(EX_DefaultVariable).Field(Property);
}

FScriptAssembler& FScriptAssembler::Self()
{
	return Token(EX_Self);
}

FScriptAssembler& FScriptAssembler::IntConst(int32 Value)
{
	return Token(EX_IntConst).Int(Value);
}

FScriptAssembler& FScriptAssembler::Int64Const(int64 Value)
{
	Token(EX_Int64Const);
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::FloatConst(float Value)
{
	Token(EX_FloatConst);
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::DoubleConst(double Value)
{
	Token(EX_DoubleConst);
	Append(&Value, sizeof(Value));
	return *this;
}

FScriptAssembler& FScriptAssembler::ByteConst(uint8 Value)
{
	return Token(EX_ByteConst).Byte(Value);
}

FScriptAssembler& FScriptAssembler::BoolConst(bool bValue)
{
	return Token(bValue ? EX_True : EX_False);
}

FScriptAssembler& FScriptAssembler::StringConst(const FString& Value)
{
	bool bWide = false;
	for (int32 Index = 0; Index < Value.Len(); ++Index)
	{
		// One character above 0x7F makes the whole text wide: "abc" takes a token, three bytes and
		// a zero byte, while a text with U+00E9 in it is written in 16-bit units throughout.
		bWide = bWide || static_cast<uint16>(Value[Index]) > 0x7F;
	}
	if (!bWide)
	{
		Token(EX_StringConst);
		for (int32 Index = 0; Index < Value.Len(); ++Index)
		{
			Byte(static_cast<uint8>(Value[Index]));
		}
		return Byte(0);
	}
	Token(EX_UnicodeStringConst);
	// Index runs up to Len() itself, so the last pass writes the zero unit at which the reader
	// stops.
	for (int32 Index = 0; Index <= Value.Len(); ++Index)
	{
		const uint16 Unit = Index < Value.Len() ? static_cast<uint16>(Value[Index]) : 0;
		Append(&Unit, sizeof(Unit));
	}
	return *this;
}

FScriptAssembler& FScriptAssembler::NameConst(FName Value)
{
	return Token(EX_NameConst).Name(Value);
}

FScriptAssembler& FScriptAssembler::ObjectConst(UObject* Value)
{
	return Token(EX_ObjectConst).Object(Value);
}

FScriptAssembler& FScriptAssembler::NoObject()
{
	return Token(EX_NoObject);
}

FScriptAssembler& FScriptAssembler::InstanceDelegate(FName FunctionName)
{
	return Token(EX_InstanceDelegate).Name(FunctionName);
}

FScriptAssembler& FScriptAssembler::AddMulticastDelegate()
{
	return Token(EX_AddMulticastDelegate);
}

FScriptAssembler& FScriptAssembler::StructConst(UScriptStruct* Struct)
{
	// The property values follow, one expression per static array element, and then
	// EndStructConst. The VM reads the size to get past it and does not use it.
	return Token(EX_StructConst).Object(Struct).Int(Struct ? Struct->GetStructureSize() : 0);
}

FScriptAssembler& FScriptAssembler::EndStructConst()
{
	return Token(EX_EndStructConst);
}

// Count must equal the number of element expressions before EndArrayConst, because the VM steps
// that many and then expects the marker.
FScriptAssembler& FScriptAssembler::ArrayConst(FProperty* Inner, int32 Count)
{
	return Token(EX_ArrayConst).Field(Inner).Int(Count);
}

FScriptAssembler& FScriptAssembler::EndArrayConst()
{
	return Token(EX_EndArrayConst);
}

// The destination expression follows and then the source; Property is the type the source is
// evaluated as.
FScriptAssembler& FScriptAssembler::Let(FProperty* Property)
{
	return Token(EX_Let).Field(Property);
}

FScriptAssembler& FScriptAssembler::LetBool()
{
	return Token(EX_LetBool);
}

FScriptAssembler& FScriptAssembler::LetObj()
{
	return Token(EX_LetObj);
}

FScriptAssembler& FScriptAssembler::DynamicCast(UClass* Class)
{
	return Token(EX_DynamicCast).Object(Class);
}

FScriptAssembler& FScriptAssembler::MetaCast(UClass* Class)
{
	return Token(EX_MetaCast).Object(Class);
}

// Argument expressions follow in parameter order, and EndParms closes them; the other calls are
// built the same way.
FScriptAssembler& FScriptAssembler::CallFinal(UFunction* Callee)
{
	return Token(EX_FinalFunction).Object(Callee);
}

FScriptAssembler& FScriptAssembler::CallLocalFinal(UFunction* Callee)
{
	return Token(EX_LocalFinalFunction).Object(Callee);
}

FScriptAssembler& FScriptAssembler::CallVirtual(FName FunctionName)
{
	return Token(EX_VirtualFunction).Name(FunctionName);
}

FScriptAssembler& FScriptAssembler::CallLocalVirtual(FName FunctionName)
{
	return Token(EX_LocalVirtualFunction).Name(FunctionName);
}

FScriptAssembler& FScriptAssembler::CallMath(UFunction* Callee)
{
	return Token(EX_CallMath).Object(Callee);
}

FScriptAssembler& FScriptAssembler::EndParms()
{
	return Token(EX_EndFunctionParms);
}

// The order is Context, the object expression, Then, the expression run on that object,
// EndContext. Contexts may nest, as the open skips form a stack.
FScriptAssembler& FScriptAssembler::Context(bool bFailSilent)
{
	return Token(bFailSilent ? EX_Context_FailSilent : EX_Context);
}

FScriptAssembler& FScriptAssembler::Then(FProperty* RValueProperty)
{
	ContextSkips.Add(Offset());
	SkipCount(0);
	return Field(RValueProperty);
}

FScriptAssembler& FScriptAssembler::EndContext()
{
	checkf(ContextSkips.Num() > 0, TEXT("EndContext may only be called after Context and Then"));
	const int32 SkipAt = ContextSkips.Pop();
	// The skip counts from behind the r-value property, where the VM stands when it finds no
	// object. With a 4-byte skip count and an 8-byte pointer, a skip written at offset 10 gives a
	// body start of 22, and a body ending at 31 gives a skip of 9.
	const int32 BodyStart = SkipAt + static_cast<int32>(sizeof(CodeSkipSizeType) + sizeof(ScriptPointerType));
	const CodeSkipSizeType Skip = static_cast<CodeSkipSizeType>(Offset() - BodyStart);
	FMemory::Memcpy(Function->Script.GetData() + SkipAt, &Skip, sizeof(Skip));
	return *this;
}

FScriptAssembler& FScriptAssembler::Label(const FString& LabelName)
{
	checkf(!Labels.Contains(LabelName), TEXT("Label may only be called once per label name"));
	// Labels are offsets from the start of Script, the form JumpTo takes. Code must follow a label
	// that is jumped to, because JumpTo refuses an offset equal to the script's length.
	Labels.Add(LabelName, Offset());
	return *this;
}

FScriptAssembler& FScriptAssembler::Jump(const FString& LabelName)
{
	Token(EX_Jump);
	// Recorded after the token, so that the fixup points at the operand and not at the opcode. The
	// label may be defined later.
	Fixups.Add(FFixup{Offset(), LabelName});
	return SkipCount(0);
}

FScriptAssembler& FScriptAssembler::JumpIfNot(const FString& LabelName)
{
	Token(EX_JumpIfNot);
	Fixups.Add(FFixup{Offset(), LabelName});
	return SkipCount(0);
}

FScriptAssembler& FScriptAssembler::PushExecutionFlow(const FString& LabelName)
{
	Token(EX_PushExecutionFlow);
	Fixups.Add(FFixup{Offset(), LabelName});
	return SkipCount(0);
}

FScriptAssembler& FScriptAssembler::PopExecutionFlow()
{
	return Token(EX_PopExecutionFlow);
}

// A value expression must follow, or Nothing when there is no value, since RunScript steps one
// more expression after this token.
FScriptAssembler& FScriptAssembler::Return()
{
	return Token(EX_Return);
}

FScriptAssembler& FScriptAssembler::Nothing()
{
	return Token(EX_Nothing);
}

// Execution must not get here: the VM aborts on this token, so a Return has to come first on each
// path.
FScriptAssembler& FScriptAssembler::EndOfScript()
{
	return Token(EX_EndOfScript);
}

void FScriptAssembler::Finish()
{
	checkf(ContextSkips.Num() == 0, TEXT("Finish may only be called after every Context has ended"));
	for (const FFixup& Fixup : Fixups)
	{
		const int32* Target = Labels.Find(Fixup.LabelName);
		checkf(Target, TEXT("Finish may only be called when every jump names a defined label (%s)"), *Fixup.LabelName);
		const CodeSkipSizeType Value = static_cast<CodeSkipSizeType>(*Target);
		FMemory::Memcpy(Function->Script.GetData() + Fixup.Offset, &Value, sizeof(Value));
	}
	// The labels stay, so jumps appended later can still name them and be patched by another
	// Finish.
	Fixups.Empty();
}

UClass* FScriptAssembler::CreateClass(UObject* Outer, FName Name, UClass* Parent)
{
	checkf(Parent, TEXT("CreateClass may only be called with a parent class"));
	UClass* Class = NewObject<UClass>(Outer, Name, RF_Public);
	Class->SetSuperStruct(Parent);
	// The parent's flags are inherited except native and abstract, so the class can have instances
	// even when its parent cannot.
	Class->ClassFlags = EClassFlags((Parent->ClassFlags & ~(CLASS_Native | CLASS_Abstract)) | CLASS_CompiledFromBlueprint);
	Class->ClassWithin = Parent->ClassWithin;
	Class->ClassConfigName = Parent->ClassConfigName;
	Class->PropertiesSize = Parent->GetPropertiesSize();
	Class->MinAlignment = Parent->GetMinAlignment();
	Class->StaticLink(true);
	return Class;
}

FProperty* FScriptAssembler::AddObjectProperty(UStruct* Owner, const TCHAR* Name, UClass* Class, EPropertyFlags Flags)
{
	FProperty* Property = new FObjectProperty(Owner, FName(Name), RF_Public, 0, Flags, Class);
	Owner->AddCppProperty(Property);
	return Property;
}

FProperty* FScriptAssembler::AddObjectArrayProperty(UStruct* Owner, const TCHAR* Name, UClass* Class, EPropertyFlags Flags)
{
	FArrayProperty* Property = new FArrayProperty(Owner, FName(Name), RF_Public, 0, Flags);
	// The element property is owned by the array property, not by Owner, and shares its name.
	Property->AddCppProperty(new FObjectProperty(Property, FName(Name), RF_Public, 0, CPF_None, Class));
	Owner->AddCppProperty(Property);
	return Property;
}

FProperty* FScriptAssembler::AddClassProperty(UStruct* Owner, const TCHAR* Name, UClass* MetaClass, EPropertyFlags Flags)
{
	FProperty* Property = new FClassProperty(Owner, FName(Name), RF_Public, 0, EPropertyFlags(Flags | CPF_UObjectWrapper), MetaClass);
	Owner->AddCppProperty(Property);
	return Property;
}

// Needed after properties are added, because CreateClass links the class while it has none of its
// own.
void FScriptAssembler::LinkClass(UClass* Class)
{
	Class->StaticLink(true);
}

UFunction* FScriptAssembler::CreateFunction(UClass* Owner, FName Name, EFunctionFlags Flags)
{
	UFunction* Function = NewObject<UFunction>(Owner, Name, RF_Public);
	// Without FUNC_Native, CallFunction and ProcessEvent set up locals for bytecode instead of
	// taking their native path.
	Function->FunctionFlags = EFunctionFlags(Flags & ~FUNC_Native);
	Owner->AddChildField(Function);
	Owner->AddFunctionToFunctionMap(Function, Name);
	// A lookup cached before the function was added could otherwise still give the parent's
	// function or none.
	Owner->ClearFunctionMapsCaches();
	return Function;
}

UFunction* FScriptAssembler::CreateOverride(UClass* Owner, UFunction* ParentFunction)
{
	checkf(ParentFunction, TEXT("CreateOverride may only be called with the function that is overridden"));
	// Taking the parent's name is what makes a call by name find the override on objects of Owner.
	UFunction* Function = CreateFunction(Owner, ParentFunction->GetFName(), ParentFunction->FunctionFlags);
	Function->SetSuperStruct(ParentFunction);
	return Function;
}

// Call it after the parameters and locals are added: StaticLink lays them out, and Bind sets the
// entry that UFunction::Invoke calls.
void FScriptAssembler::LinkFunction(UFunction* Function)
{
	Function->StaticLink(true);
	Function->Bind();
}
