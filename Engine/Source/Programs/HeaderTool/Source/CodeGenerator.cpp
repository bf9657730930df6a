#include "HeaderParser.h"

#include <cstdint>
#include <sstream>

namespace HeaderTool
{
	namespace
	{
		// Values of the engine's flags written into generated code.
		constexpr uint64_t CPF_Edit = 0x1, CPF_ConstParm = 0x2, CPF_BlueprintVisible = 0x4, CPF_BlueprintReadOnly = 0x10, CPF_Parm = 0x80,
						   CPF_OutParm = 0x100, CPF_ReturnParm = 0x400, CPF_Transient = 0x2000, CPF_Config = 0x4000, CPF_DisableEditOnInstance = 0x10000,
						   CPF_EditConst = 0x20000, CPF_SaveGame = 0x1000000, CPF_ReferenceParm = 0x8000000, CPF_BlueprintAssignable = 0x10000000,
						   CPF_Protected = 0x80000000000ull, CPF_NativePublic = 0x10000000000000ull, CPF_NativeProtected = 0x20000000000000ull,
						   CPF_NativePrivate = 0x40000000000000ull, CPF_EditorOnly = 0x800000000ull,
						   CPF_NonTransactional = 0x400000000ull, CPF_TextExportTransient = 0x400000000000ull, CPF_NonPIEDuplicateTransient = 0x800000000000ull,
						   CPF_ExportObject = 0x8, CPF_InstancedReference = 0x80000, CPF_DuplicateTransient = 0x200000, CPF_PersistentInstance = 0x2000000000000ull;
		constexpr uint32_t FUNC_Final = 0x1, FUNC_Net = 0x40, FUNC_NetReliable = 0x80, FUNC_Native = 0x400, FUNC_Event = 0x800, FUNC_Static = 0x2000,
						   FUNC_Public = 0x20000, FUNC_Private = 0x40000, FUNC_Protected = 0x80000, FUNC_NetClient = 0x1000000,
						   FUNC_BlueprintCallable = 0x4000000, FUNC_BlueprintEvent = 0x8000000, FUNC_BlueprintPure = 0x10000000, FUNC_Const = 0x40000000,
						   FUNC_Delegate = 0x100000, FUNC_MulticastDelegate = 0x10000;
		constexpr uint32_t CLASS_Abstract = 0x1, CLASS_DefaultConfig = 0x2, CLASS_Config = 0x4, CLASS_Transient = 0x8, CLASS_Native = 0x80,
						   CLASS_Interface = 0x4000, CLASS_MinimalAPI = 0x80000;

		std::string Hex(uint64_t Value)
		{
			std::ostringstream Out;
			Out << "0x" << std::hex << Value;
			return Out.str();
		}

		// A C++ string literal of UTF-16 text.
		std::string Literal(const std::string& Text)
		{
			std::string Out = "TEXT(\"";
			for (char C : Text)
			{
				if (C == '\n' || C == '\t')
				{
					Out += C == '\n' ? "\\n" : "\\t";
					continue;
				}
				if (C == '"' || C == '\\')
				{
					Out += '\\';
				}
				Out += C;
			}
			return Out + "\")";
		}

		std::string StripPrefix(const std::string& Name)
		{
			return Name.size() > 1 ? Name.substr(1) : Name;
		}

		uint64_t PropertyFlags(const FPropertyDecl& Property)
		{
			const FSpecifiers& S = Property.Specifiers;
			uint64_t Flags = 0;
			if (S.Has("EditAnywhere"))
			{
				Flags |= CPF_Edit;
			}
			if (S.Has("EditDefaultsOnly"))
			{
				Flags |= CPF_Edit | CPF_DisableEditOnInstance;
			}
			if (S.Has("VisibleAnywhere"))
			{
				Flags |= CPF_Edit | CPF_EditConst;
			}
			if (S.Has("BlueprintReadWrite"))
			{
				Flags |= CPF_BlueprintVisible;
			}
			if (S.Has("BlueprintReadOnly"))
			{
				Flags |= CPF_BlueprintVisible | CPF_BlueprintReadOnly;
			}
			if (S.Has("BlueprintAssignable"))
			{
				Flags |= CPF_BlueprintAssignable;
			}
			if (S.Has("Config"))
			{
				Flags |= CPF_Config;
			}
			if (S.Has("Transient"))
			{
				Flags |= CPF_Transient;
			}
			if (S.Has("SaveGame"))
			{
				Flags |= CPF_SaveGame;
			}
			if (S.Has("NonTransactional"))
			{
				Flags |= CPF_NonTransactional;
			}
			if (S.Has("TextExportTransient"))
			{
				Flags |= CPF_TextExportTransient;
			}
			if (S.Has("NonPIEDuplicateTransient"))
			{
				Flags |= CPF_NonPIEDuplicateTransient;
			}
			if (S.Has("DuplicateTransient"))
			{
				Flags |= CPF_DuplicateTransient;
			}
			// An instanced reference owns its object: it is exported with its owner and made anew
			// for each instance.
			if (S.Has("Instanced"))
			{
				Flags |= CPF_ExportObject | CPF_InstancedReference | CPF_PersistentInstance;
			}
			if (Property.bEditorOnly)
			{
				Flags |= CPF_EditorOnly;
			}
			switch (Property.Access)
			{
			case EAccess::Public: Flags |= CPF_NativePublic; break;
			case EAccess::Protected: Flags |= CPF_NativeProtected | CPF_Protected; break;
			case EAccess::Private: Flags |= CPF_NativePrivate; break;
			}
			return Flags;
		}

		uint32_t FunctionFlags(const FFunctionDecl& Function)
		{
			const FSpecifiers& S = Function.Specifiers;
			uint32_t Flags = 0;
			const bool bEvent = S.Has("BlueprintNativeEvent") || S.Has("BlueprintImplementableEvent");
			if (!S.Has("BlueprintImplementableEvent"))
			{
				Flags |= FUNC_Native;
			}
			if (bEvent)
			{
				Flags |= FUNC_Event | FUNC_BlueprintEvent;
			}
			else
			{
				Flags |= FUNC_Final;
			}
			if (S.Has("BlueprintCallable"))
			{
				Flags |= FUNC_BlueprintCallable;
			}
			if (S.Has("BlueprintPure"))
			{
				Flags |= FUNC_BlueprintCallable | FUNC_BlueprintPure;
			}
			if (S.Has("Client"))
			{
				Flags |= FUNC_Net | FUNC_NetClient;
			}
			if (S.Has("Reliable"))
			{
				Flags |= FUNC_NetReliable;
			}
			if (Function.bStatic)
			{
				Flags |= FUNC_Static;
			}
			if (Function.bConst)
			{
				Flags |= FUNC_Const;
			}
			Flags |= Function.Access == EAccess::Public ? FUNC_Public : (Function.Access == EAccess::Protected ? FUNC_Protected : FUNC_Private);
			return Flags;
		}

		uint64_t ParamFlags(const FParamDecl& Param)
		{
			// A non-const reference is an output unless UPARAM(ref) passes it in by reference.
			if (Param.bReference && !Param.bConst)
			{
				return Param.bPassByRef ? CPF_Parm | CPF_OutParm | CPF_ReferenceParm : CPF_Parm | CPF_OutParm;
			}
			return Param.bConst ? CPF_Parm | CPF_ConstParm : CPF_Parm;
		}

		bool HasReturn(const std::string& ReturnType)
		{
			return !ReturnType.empty() && ReturnType != "void";
		}

		// The parameter block of a function or delegate: parameters, then the return value.
		void WriteParmsStruct(std::ostringstream& Out, const std::string& Name, const std::vector<FParamDecl>& Params, const std::string& ReturnType, const char* Indent)
		{
			Out << Indent << "struct " << Name << "\n" << Indent << "{\n";
			for (const FParamDecl& Param : Params)
			{
				Out << Indent << "\t" << Param.Type << " " << Param.Name << "{};\n";
			}
			if (HasReturn(ReturnType))
			{
				Out << Indent << "\t" << ReturnType << " ReturnValue{};\n";
			}
			Out << Indent << "};\n";
		}

		void WriteParmsProperties(std::ostringstream& Out, const std::string& Owner, const std::string& Parms, const std::vector<FParamDecl>& Params,
			const std::string& ReturnType, const char* Indent)
		{
			for (const FParamDecl& Param : Params)
			{
				Out << Indent << "AddProperty<decltype(" << Parms << "::" << Param.Name << ")>(" << Owner << ", " << Literal(Param.Name) << ", STRUCT_OFFSET(" << Parms
					<< ", " << Param.Name << "), EPropertyFlags(" << Hex(ParamFlags(Param)) << "ull));\n";
			}
			if (HasReturn(ReturnType))
			{
				Out << Indent << "AddProperty<decltype(" << Parms << "::ReturnValue)>(" << Owner << ", TEXT(\"ReturnValue\"), STRUCT_OFFSET(" << Parms
					<< ", ReturnValue), EPropertyFlags(" << Hex(CPF_Parm | CPF_OutParm | CPF_ReturnParm) << "ull));\n";
			}
		}

		std::string ArgumentList(const std::vector<FParamDecl>& Params, const std::string& Prefix)
		{
			std::string Out;
			for (size_t I = 0; I < Params.size(); ++I)
			{
				Out += (I ? ", " : "") + Prefix + Params[I].Name;
			}
			return Out;
		}

		std::string ParameterList(const std::vector<FParamDecl>& Params)
		{
			std::string Out;
			for (size_t I = 0; I < Params.size(); ++I)
			{
				const FParamDecl& Param = Params[I];
				Out += (I ? ", " : "") + std::string(Param.bConst ? "const " : "") + Param.Type + (Param.bReference ? "& " : " ") + Param.Name;
			}
			return Out;
		}

		std::string ParameterTypes(const std::vector<FParamDecl>& Params)
		{
			std::string Out;
			for (size_t I = 0; I < Params.size(); ++I)
			{
				const FParamDecl& Param = Params[I];
				Out += (I ? ", " : "") + std::string(Param.bConst ? "const " : "") + Param.Type + (Param.bReference ? "&" : "");
			}
			return Out;
		}

		void WriteMeta(std::ostringstream& Out, const std::string& Target, const FSpecifiers& Specifiers, const char* Indent)
		{
			const std::string Category = Specifiers.Value("Category");
			if (!Category.empty())
			{
				Out << Indent << Target << "->SetMetaData(TEXT(\"Category\"), " << Literal(Category) << ");\n";
			}
			for (const auto& Entry : Specifiers.Meta)
			{
				Out << Indent << Target << "->SetMetaData(" << Literal(Entry.first) << ", " << Literal(Entry.second) << ");\n";
			}
		}

		std::string FileId(const FHeader& Header)
		{
			std::string Id = "FID_" + BaseName(Header.FileName);
			for (char& C : Id)
			{
				if (!std::isalnum(static_cast<unsigned char>(C)))
				{
					C = '_';
				}
			}
			return Id;
		}

		// Functions whose native entry the tool writes: every native function except those that
		// declare their own (CustomThunk).
		bool HasGeneratedThunk(const FFunctionDecl& Function)
		{
			return !Function.Specifiers.Has("BlueprintImplementableEvent") && !Function.Specifiers.Has("CustomThunk");
		}

		// Functions whose native body is Name_Implementation while Name itself is generated and
		// goes through ProcessEvent: native events (a script override may run instead) and client
		// calls (a server's call travels to the owning client's copy of the object).
		bool HasImplementationBody(const FFunctionDecl& Function)
		{
			return Function.Specifiers.Has("BlueprintNativeEvent") || Function.Specifiers.Has("Client");
		}

		// The native entry: reads each parameter from the frame in declaration order, then calls
		// the function (its _Implementation for native events and client calls) and writes the
		// return value.
		// InterfaceClass is set for the functions of a native interface: the entry finds the
		// interface part of the object first.
		void WriteThunk(std::ostringstream& Out, const FTypeDecl& Type, const FFunctionDecl& Function, const std::string& InterfaceClass = std::string())
		{
			Out << "DEFINE_FUNCTION(" << Type.Name << "::exec" << Function.Name << ")\n{\n";
			if (!InterfaceClass.empty() && !Function.bStatic)
			{
				Out << "\t" << Type.Name << "* Z_This = static_cast<" << Type.Name << "*>(Context ? Context->GetNativeInterfaceAddress(" << InterfaceClass
					<< "::StaticClass()) : nullptr);\n";
				Out << "\tif (!Z_This)\n\t{\n\t\tStack.Abort(TEXT(\"The object does not implement " << InterfaceClass << " natively\"));\n\t\treturn;\n\t}\n";
			}
			for (const FParamDecl& Param : Function.Params)
			{
				const std::string Var = "Z_Param_" + Param.Name;
				if (Param.bReference && !Param.bConst)
				{
					Out << "\t" << Param.Type << " " << Var << "_Temp{};\n";
					Out << "\t" << Param.Type << "& " << Var << " = Stack.StepCompiledInRef<FProperty, " << Param.Type << ">(&" << Var << "_Temp);\n";
				}
				else
				{
					Out << "\t" << Param.Type << " " << Var << "{};\n";
					Out << "\tStack.StepCompiledIn<FProperty>(&" << Var << ");\n";
				}
			}
			Out << "\tP_FINISH;\n";
			Out << "\tif (Stack.bAbortingExecution)\n\t{\n\t\treturn;\n\t}\n";
			const bool bNativeEvent = HasImplementationBody(Function);
			const std::string Callee = Function.bStatic ? Type.Name + "::" : (InterfaceClass.empty() ? "P_THIS->" : "Z_This->");
			const std::string Call = Callee + Function.Name + (bNativeEvent ? "_Implementation" : "") + "(" + ArgumentList(Function.Params, "Z_Param_") + ")";
			if (Function.bStatic)
			{
				Out << "\t(void)Context;\n";
			}
			if (HasReturn(Function.ReturnType))
			{
				Out << "\t" << Function.ReturnType << " Z_Result = " << Call << ";\n";
				Out << "\tif (RESULT_PARAM)\n\t{\n\t\t*static_cast<" << Function.ReturnType << "*>(RESULT_PARAM) = Z_Result;\n\t}\n";
			}
			else
			{
				Out << "\t(void)RESULT_PARAM;\n";
				Out << "\t" << Call << ";\n";
			}
			Out << "}\n\n";
		}

		// The "IThing" half of the interface "UThing", if the header declares it.
		const FTypeDecl* FindNativeInterface(const FHeader& Header, const std::string& UName)
		{
			for (const FTypeDecl& Type : Header.Types)
			{
				if (Type.Kind == ETypeKind::NativeInterface && IsInterfacePair(UName, Type.Name))
				{
					return &Type;
				}
			}
			return nullptr;
		}

		bool IsEvent(const FFunctionDecl& Function)
		{
			return Function.Specifiers.Has("BlueprintNativeEvent") || Function.Specifiers.Has("BlueprintImplementableEvent");
		}

		// Fills a parameter block, processes the function on Target, copies the outputs back.
		void WriteEventCall(std::ostringstream& Out, const std::string& Statics, const FFunctionDecl& Function, const std::string& Target)
		{
			Out << "\t" << Statics << "::FParms_" << Function.Name << " Parms;\n";
			for (const FParamDecl& Param : Function.Params)
			{
				Out << "\tParms." << Param.Name << " = " << Param.Name << ";\n";
			}
			Out << "\t" << Target << "->ProcessEvent(Function, &Parms);\n";
			for (const FParamDecl& Param : Function.Params)
			{
				if (Param.bReference && !Param.bConst)
				{
					Out << "\t" << Param.Name << " = Parms." << Param.Name << ";\n";
				}
			}
			if (HasReturn(Function.ReturnType))
			{
				Out << "\treturn Parms.ReturnValue;\n";
			}
		}

		// A client call: the engine's network takes it when the object is a server's copy owned
		// by a remote player; otherwise it runs here.
		void WriteClientCall(std::ostringstream& Out, const std::string& Statics, const FFunctionDecl& Function)
		{
			Out << "\t" << Statics << "::FParms_" << Function.Name << " Parms;\n";
			for (const FParamDecl& Param : Function.Params)
			{
				Out << "\tParms." << Param.Name << " = " << Param.Name << ";\n";
			}
			Out << "\tif (!FInProcessNetwork::SendClientCall(Self, Function, &Parms))\n\t{\n\t\tSelf->ProcessEvent(Function, &Parms);\n\t}\n";
		}

		bool HasClientCall(const FHeader& Header)
		{
			for (const FTypeDecl& Type : Header.Types)
			{
				for (const FFunctionDecl& Function : Type.Functions)
				{
					if (Function.Specifiers.Has("Client"))
					{
						return true;
					}
				}
			}
			return false;
		}

		const FTypeDecl* FindInterface(const FHeader& Header, const std::string& NativeName)
		{
			for (const FTypeDecl& Type : Header.Types)
			{
				if (Type.Kind == ETypeKind::Interface && IsInterfacePair(Type.Name, NativeName))
				{
					return &Type;
				}
			}
			return nullptr;
		}
	}

	std::string GenerateHeader(const FHeader& Header, const std::string& ModulePackage)
	{
		std::ostringstream Out;
		const std::string Id = FileId(Header);
		Out << "// Generated by the header tool from " << BaseName(Header.FileName) << ".h. Do not edit.\n";
		Out << "#include \"UObject/CoreStructs.h\"\n";
		Out << "#include \"UObject/DynamicDelegates.h\"\n";
		Out << "#include \"UObject/Stack.h\"\n\n";
		Out << "#undef CURRENT_FILE_ID\n#define CURRENT_FILE_ID " << Id << "\n\n";
		for (const FDelegateDecl& Delegate : Header.Delegates)
		{
			const std::string Base = Delegate.bMulticast ? "FMulticastScriptDelegate" : "FScriptDelegate";
			const std::string Args = ArgumentList(Delegate.Params, "");
			Out << "#define " << Id << "_" << Delegate.Line << "_DELEGATE \\\n";
			Out << "\tstruct " << Delegate.Name << " : public " << Base << " \\\n\t{ \\\n";
			Out << "\t\tstatic UFunction* StaticSignature(); \\\n";
			Out << "\t\tstruct FParms \\\n\t\t{ \\\n";
			for (const FParamDecl& Param : Delegate.Params)
			{
				Out << "\t\t\t" << Param.Type << " " << Param.Name << "{}; \\\n";
			}
			if (HasReturn(Delegate.ReturnType))
			{
				Out << "\t\t\t" << Delegate.ReturnType << " ReturnValue{}; \\\n";
			}
			Out << "\t\t}; \\\n";
			auto WriteFill = [&]()
			{
				for (const FParamDecl& Param : Delegate.Params)
				{
					Out << "Parms." << Param.Name << " = " << Param.Name << "; ";
				}
			};
			auto WriteCopyBack = [&]()
			{
				for (const FParamDecl& Param : Delegate.Params)
				{
					if (Param.bReference && !Param.bConst)
					{
						Out << Param.Name << " = Parms." << Param.Name << "; ";
					}
				}
			};
			if (Delegate.bMulticast)
			{
				Out << "\t\tvoid Broadcast(" << ParameterList(Delegate.Params) << ") const { FParms Parms; ";
				WriteFill();
				Out << "ProcessMulticastDelegate(&Parms); ";
				WriteCopyBack();
				Out << "} \\\n";
				Out << "\t\ttemplate <typename UserClass> void __Internal_AddDynamic(UserClass* Object, void (UserClass::*)(" << ParameterTypes(Delegate.Params)
					<< "), FName FunctionName) { FScriptDelegate D; D.BindUFunction(Object, FunctionName); Add(D); } \\\n";
				Out << "\t\ttemplate <typename UserClass> void __Internal_AddUniqueDynamic(UserClass* Object, void (UserClass::*)(" << ParameterTypes(Delegate.Params)
					<< "), FName FunctionName) { FScriptDelegate D; D.BindUFunction(Object, FunctionName); AddUnique(D); } \\\n";
				Out << "\t\ttemplate <typename UserClass, typename FuncType> void __Internal_RemoveDynamic(UserClass* Object, FuncType, FName FunctionName) { Remove(Object, FunctionName); } \\\n";
				Out << "\t\ttemplate <typename UserClass, typename FuncType> bool __Internal_IsAlreadyBound(UserClass* Object, FuncType, FName FunctionName) const { return Contains(Object, FunctionName); } \\\n";
			}
			else
			{
				const std::string Ret = HasReturn(Delegate.ReturnType) ? Delegate.ReturnType : "void";
				Out << "\t\t" << Ret << " Execute(" << ParameterList(Delegate.Params) << ") const { FParms Parms; ";
				WriteFill();
				Out << "ProcessDelegate(&Parms); ";
				WriteCopyBack();
				Out << (HasReturn(Delegate.ReturnType) ? "return Parms.ReturnValue; " : "") << "} \\\n";
				Out << "\t\tbool ExecuteIfBound(" << ParameterList(Delegate.Params) << ") const { if (!IsBound()) { return false; } Execute(" << Args
					<< "); return true; } \\\n";
				Out << "\t\ttemplate <typename UserClass> void __Internal_BindDynamic(UserClass* Object, " << Ret << " (UserClass::*)(" << ParameterTypes(Delegate.Params)
					<< "), FName FunctionName) { BindUFunction(Object, FunctionName); } \\\n";
			}
			Out << "\t};\n\n";
		}
		for (const FTypeDecl& Type : Header.Types)
		{
			if (Type.Kind == ETypeKind::Enum)
			{
				continue;
			}
			Out << "#define " << Id << "_" << Type.BodyLine << "_GENERATED_BODY \\\n";
			if (Type.Kind == ETypeKind::Struct)
			{
				Out << "public: \\\n\tDECLARE_REFLECTED_STRUCT(" << Type.Name << ") \\\n";
				if (!Type.Super.empty())
				{
					Out << "\ttypedef " << Type.Super << " Super; \\\n";
				}
				Out << "\tfriend struct Z_Construct_" << Type.Name << "_Statics;\n\n";
				continue;
			}
			if (Type.Kind == ETypeKind::NativeInterface)
			{
				const FTypeDecl* Interface = FindInterface(Header, Type.Name);
				Out << "public: \\\n\ttypedef " << (Interface ? Interface->Name : std::string("UInterface")) << " UClassType; \\\n\ttypedef " << Type.Name
					<< " ThisClass; \\\n\tvirtual ~" << Type.Name << "() = default; \\\n";
				for (const FFunctionDecl& Function : Type.Functions)
				{
					const std::string Ret = HasReturn(Function.ReturnType) ? Function.ReturnType : "void";
					if (HasGeneratedThunk(Function))
					{
						Out << "\tDECLARE_FUNCTION(exec" << Function.Name << "); \\\n";
					}
					if (Function.Specifiers.Has("BlueprintNativeEvent"))
					{
						// Implementing classes override it; the default does nothing.
						Out << "\tvirtual " << Ret << " " << Function.Name << "_Implementation(" << ParameterTypes(Function.Params) << ")"
							<< (Function.bConst ? " const" : "") << " { return" << (HasReturn(Function.ReturnType) ? " " + Ret + "{}" : "") << "; } \\\n";
					}
					if (IsEvent(Function))
					{
						// Calls the event on any object: its script override when its class has one,
						// else the native body of its interface part.
						Out << "\tstatic " << Ret << " Execute_" << Function.Name << "(" << (Function.bConst ? "const UObject* O" : "UObject* O")
							<< (Function.Params.empty() ? "" : ", ") << ParameterList(Function.Params) << "); \\\n";
					}
				}
				Out << "\tfriend struct Z_Construct_" << Type.Name << "_Statics; \\\nprivate:\n\n";
				continue;
			}
			uint32_t Flags = CLASS_Native;
			if (Type.Kind == ETypeKind::Interface)
			{
				Flags |= CLASS_Interface | CLASS_Abstract;
			}
			Flags |= Type.Specifiers.Has("Abstract") ? CLASS_Abstract : 0;
			Flags |= Type.Specifiers.Has("Config") ? CLASS_Config : 0;
			Flags |= Type.Specifiers.Has("DefaultConfig") ? CLASS_DefaultConfig : 0;
			Flags |= Type.Specifiers.Has("Transient") ? CLASS_Transient : 0;
			Flags |= Type.Specifiers.Has("MinimalAPI") ? CLASS_MinimalAPI : 0;
			Out << "\tDECLARE_CLASS(" << Type.Name << ", " << Type.Super << ", " << Hex(Flags) << "u, \"" << ModulePackage << "\") \\\n";
			for (const FFunctionDecl& Function : Type.Functions)
			{
				if (HasGeneratedThunk(Function))
				{
					Out << "\tDECLARE_FUNCTION(exec" << Function.Name << "); \\\n";
				}
			}
			for (const FFunctionDecl& Function : Type.Functions)
			{
				if (HasImplementationBody(Function))
				{
					const std::string Ret = HasReturn(Function.ReturnType) ? Function.ReturnType : "void";
					Out << "\tvirtual " << Ret << " " << Function.Name << "_Implementation(" << ParameterList(Function.Params) << ")" << (Function.bConst ? " const" : "")
						<< "; \\\n";
				}
			}
			Out << "\tfriend struct Z_Construct_" << Type.Name << "_Statics; \\\nprivate:\n\n";
		}
		return Out.str();
	}

	std::string GenerateSource(const FHeader& Header, const std::string& ModulePackage, const std::string& IncludePath)
	{
		std::ostringstream Out;
		Out << "// Generated by the header tool from " << BaseName(Header.FileName) << ".h. Do not edit.\n";
		Out << "#include \"" << IncludePath << "\"\n";
		if (HasClientCall(Header))
		{
			Out << "#include \"Engine/InProcessNetwork.h\"\n";
		}
		Out << "\n";
		Out << "using namespace UE::CoreUObject::Private;\n\n";
		const std::string Package = Literal(ModulePackage);
		for (const FDelegateDecl& Delegate : Header.Delegates)
		{
			std::string Signature = StripPrefix(Delegate.Name) + "__DelegateSignature";
			const uint32_t Flags = (Delegate.bMulticast ? FUNC_MulticastDelegate : FUNC_Delegate) | FUNC_Public;
			Out << "UFunction* " << Delegate.Name << "::StaticSignature()\n{\n\tstatic UFunction* Signature = nullptr;\n\tif (!Signature)\n\t{\n";
			Out << "\t\tSignature = CreateDelegateSignature(" << Package << ", " << Literal(Signature) << ", EFunctionFlags(" << Hex(Flags)
				<< "u), sizeof(FParms), alignof(FParms));\n";
			WriteParmsProperties(Out, "Signature", "FParms", Delegate.Params, Delegate.ReturnType, "\t\t");
			Out << "\t\tFinishFunction(Signature);\n\t}\n\treturn Signature;\n}\n\n";
		}
		for (const FTypeDecl& Type : Header.Types)
		{
			if (Type.Kind == ETypeKind::Enum)
			{
				Out << "IMPLEMENT_REFLECTED_ENUM(" << Type.Name << ", \"" << ModulePackage << "\", UEnum::ECppForm::" << (Type.bEnumClass ? "EnumClass" : "Regular") << ", {";
				for (size_t I = 0; I < Type.Enumerators.size(); ++I)
				{
					const std::string Qualified = Type.bEnumClass ? Type.Name + "::" + Type.Enumerators[I] : Type.Enumerators[I];
					Out << (I ? ", " : "") << "{" << Literal(Type.Enumerators[I]) << ", static_cast<int64>(" << Qualified << ")}";
				}
				Out << "}, [](UEnum* Enum) { (void)Enum;";
				std::ostringstream Meta;
				WriteMeta(Meta, "Enum", Type.Specifiers, " ");
				for (size_t I = 0; I < Type.EnumeratorMeta.size(); ++I)
				{
					for (const auto& Entry : Type.EnumeratorMeta[I].Meta)
					{
						Meta << " Enum->SetMetaData(" << Literal(Entry.first) << ", " << Literal(Entry.second) << ", " << I << ");";
					}
				}
				Out << Meta.str() << (Type.Specifiers.Has("BlueprintType") ? " Enum->SetMetaData(TEXT(\"BlueprintType\"), TEXT(\"true\"));" : "") << " })\n\n";
				continue;
			}
			if (Type.Kind == ETypeKind::NativeInterface)
			{
				continue;
			}
			const bool bStruct = Type.Kind == ETypeKind::Struct;
			// An interface registers the functions its native half declares.
			const FTypeDecl* NativeHalf = Type.Kind == ETypeKind::Interface ? FindNativeInterface(Header, Type.Name) : nullptr;
			const std::vector<FFunctionDecl>& Functions = NativeHalf ? NativeHalf->Functions : Type.Functions;
			const std::string EntryOwner = NativeHalf ? NativeHalf->Name : Type.Name;
			Out << "struct Z_Construct_" << Type.Name << "_Statics\n{\n";
			for (const FFunctionDecl& Function : Functions)
			{
				WriteParmsStruct(Out, "FParms_" + Function.Name, Function.Params, Function.ReturnType, "\t");
			}
			Out << "\tstatic void Register(" << (bStruct ? "UScriptStruct" : "UClass") << "* Type)\n\t{\n";
			Out << "\t\t[[maybe_unused]] FProperty* Property = nullptr;\n";
			Out << "\t\t(void)Type;\n";
			for (const FPropertyDecl& Property : Type.Properties)
			{
				Out << "\t\tProperty = AddProperty<decltype(" << Type.Name << "::" << Property.Name << ")>(Type, " << Literal(Property.Name) << ", STRUCT_OFFSET("
					<< Type.Name << ", " << Property.Name << "), EPropertyFlags(" << Hex(PropertyFlags(Property)) << "ull));\n";
				WriteMeta(Out, "Property", Property.Specifiers, "\t\t");
			}
			if (!bStruct)
			{
				for (const FFunctionDecl& Function : Functions)
				{
					const std::string Parms = "FParms_" + Function.Name;
					const bool bImplementable = Function.Specifiers.Has("BlueprintImplementableEvent");
					Out << "\t\t{\n\t\t\tUFunction* Function = CreateFunction(Type, " << Literal(Function.Name) << ", EFunctionFlags(" << Hex(FunctionFlags(Function))
						<< "u), " << (bImplementable ? std::string("static_cast<FNativeFuncPtr>(nullptr)") : "&" + EntryOwner + "::exec" + Function.Name) << ", sizeof(" << Parms
						<< "), alignof(" << Parms << "));\n";
					WriteParmsProperties(Out, "Function", Parms, Function.Params, Function.ReturnType, "\t\t\t");
					Out << "\t\t\tFinishFunction(Function);\n";
					WriteMeta(Out, "Function", Function.Specifiers, "\t\t\t");
					// Graphs give an unlinked input its C++ default, read from this metadata.
					for (const FParamDecl& Param : Function.Params)
					{
						if (Param.bHasDefault)
						{
							Out << "\t\t\tFunction->SetMetaData(" << Literal("CPP_Default_" + Param.Name) << ", " << Literal(Param.DefaultValue) << ");\n";
						}
					}
					Out << "\t\t}\n";
				}
				for (const std::string& Base : Type.OtherBases)
				{
					Out << "\t\tAddInterfaceIfReflected<" << Type.Name << ", " << Base << ">(Type);\n";
				}
				const std::string Config = Type.Specifiers.Value("Config");
				if (!Config.empty())
				{
					Out << "\t\tType->ClassConfigName = FName(" << Literal(Config) << ");\n";
				}
				if (Type.Specifiers.Has("Blueprintable"))
				{
					Out << "\t\tType->SetMetaData(TEXT(\"IsBlueprintBase\"), TEXT(\"true\"));\n";
				}
			}
			if (Type.Specifiers.Has("BlueprintType"))
			{
				Out << "\t\tType->SetMetaData(TEXT(\"BlueprintType\"), TEXT(\"true\"));\n";
			}
			WriteMeta(Out, "Type", Type.Specifiers, "\t\t");
			Out << "\t}\n};\n\n";
			if (bStruct)
			{
				Out << "IMPLEMENT_REFLECTED_STRUCT(" << Type.Name << ", \"" << ModulePackage << "\", "
					<< (Type.Super.empty() ? std::string("nullptr") : "&" + Type.Super + "::StaticStruct") << ", &Z_Construct_" << Type.Name << "_Statics::Register)\n\n";
				continue;
			}
			Out << "IMPLEMENT_CLASS(" << Type.Name << ", &Z_Construct_" << Type.Name << "_Statics::Register)\n\n";
			const std::string Statics = "Z_Construct_" + Type.Name + "_Statics";
			if (NativeHalf)
			{
				for (const FFunctionDecl& Function : Functions)
				{
					if (HasGeneratedThunk(Function))
					{
						WriteThunk(Out, *NativeHalf, Function, Type.Name);
					}
					if (!IsEvent(Function))
					{
						continue;
					}
					const std::string Ret = HasReturn(Function.ReturnType) ? Function.ReturnType : "void";
					Out << Ret << " " << NativeHalf->Name << "::Execute_" << Function.Name << "(" << (Function.bConst ? "const UObject* O" : "UObject* O")
						<< (Function.Params.empty() ? "" : ", ") << ParameterList(Function.Params) << ")\n{\n";
					Out << "\tcheckf(O, TEXT(\"Execute_" << Function.Name << " may only be called with an object\"));\n";
					Out << "\tUObject* Target = const_cast<UObject*>(O);\n";
					Out << "\tUFunction* Function = Target->FindFunction(FName(" << Literal(Function.Name) << "));\n";
					Out << "\tif (!Function)\n\t{\n\t\treturn" << (HasReturn(Function.ReturnType) ? " " + Function.ReturnType + "{}" : "") << ";\n\t}\n";
					WriteEventCall(Out, Statics, Function, "Target");
					Out << "}\n\n";
				}
				continue;
			}
			for (const FFunctionDecl& Function : Functions)
			{
				if (HasGeneratedThunk(Function))
				{
					WriteThunk(Out, Type, Function);
				}
			}
			// Native and script events and client calls: the call goes through the function, so a
			// script override runs when the object's class has one. A client call is first offered
			// to the engine's network, which takes a server's call for a remote player.
			for (const FFunctionDecl& Function : Functions)
			{
				const bool bClient = Function.Specifiers.Has("Client");
				if (!IsEvent(Function) && !bClient)
				{
					continue;
				}
				const std::string Ret = HasReturn(Function.ReturnType) ? Function.ReturnType : "void";
				Out << Ret << " " << Type.Name << "::" << Function.Name << "(" << ParameterList(Function.Params) << ")" << (Function.bConst ? " const" : "") << "\n{\n";
				Out << "\t" << Type.Name << "* Self = const_cast<" << Type.Name << "*>(this);\n";
				Out << "\tUFunction* Function = Self->FindFunctionChecked(FName(" << Literal(Function.Name) << "));\n";
				if (bClient)
				{
					WriteClientCall(Out, Statics, Function);
				}
				else
				{
					WriteEventCall(Out, Statics, Function, "Self");
				}
				Out << "}\n\n";
			}
		}
		return Out.str();
	}

	std::string GenerateEditorOnlyPackage(const std::string& ModulePackage)
	{
		std::ostringstream Out;
		Out << "\n#include \"UObject/Package.h\"\n#include \"UObject/UObjectGlobals.h\"\n\n";
		Out << "// An editor module: a game never loads its script package. Flagged with the module's first\n";
		Out << "// registrations, before any of its types is registered.\n";
		Out << "static const FCompiledInDefer Z_CompiledInDefer_EditorOnlyPackage(ECompiledInKind::Enum, []() { CreatePackage("
			<< Literal(ModulePackage) << ")->SetPackageFlags(PKG_EditorOnly); });\n";
		return Out.str();
	}
}
