/*
 * Reads the text of one C++ header and collects the reflected declarations in it: types, their
 * properties and functions, enums and delegates. Tokenize first flattens the text into tokens that
 * carry their line and editor-only state, then FParser walks them with one shared cursor, Pos. Run
 * looks for a known macro and hands over to the matching Parse method, which leaves Pos after what
 * it has read; other code is stepped over token by token. The first failure is kept in Error,
 * which ends the loops in Run and ParseBody. Order in the header matters: a native interface class
 * is recognised once its UINTERFACE type has been parsed.
 */
#include "HeaderParser.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace HeaderTool
{
	// Looks through Keywords alone, so a key that stands inside meta=(...) is not found here. A
	// keyword given without a value counts as present.
	bool FSpecifiers::Has(const std::string& Name) const
	{
		for (const auto& Entry : Keywords)
		{
			if (Entry.first == Name)
			{
				return true;
			}
		}
		return false;
	}

	// The first entry wins if a keyword is repeated. An absent keyword and one written without a
	// value both give an empty string; use Has to tell them apart.
	std::string FSpecifiers::Value(const std::string& Name) const
	{
		for (const auto& Entry : Keywords)
		{
			if (Entry.first == Name)
			{
				return Entry.second;
			}
		}
		return std::string();
	}

	// Accepts both slash styles and cuts at the last dot only: "Dir/My.Thing.h" gives "My.Thing",
	// and a name without a dot comes back whole.
	std::string BaseName(const std::string& Path)
	{
		const size_t Slash = Path.find_last_of("/\\");
		std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
		const size_t Dot = Name.rfind('.');
		return Dot == std::string::npos ? Name : Name.substr(0, Dot);
	}

	namespace
	{
		// One lexical unit. A double-quoted literal is stored without its quotes, so bString is
		// what keeps the literal ";" apart from the punctuation mark.
		struct FToken
		{
			std::string Text;
			int Line;
			bool bString;
			// Inside "#if WITH_EDITORONLY_DATA" (and not in its "#else").
			bool bEditorOnly = false;
		};

		// Tracks the conditional blocks around each token: only WITH_EDITORONLY_DATA matters, every
		// other condition is taken as true (the tool sees both branches of anything else).
		class FConditionStack
		{
		public:
			// Line starts at the '#', which substr(1) drops; reading the word with >> also copes
			// with "#  if". The condition is trimmed, including a trailing '\r', because it is
			// compared as a whole below.
			void Directive(const std::string& Line)
			{
				std::istringstream In(Line.substr(1));
				std::string Word, Condition;
				In >> Word;
				std::getline(In, Condition);
				const size_t First = Condition.find_first_not_of(" \t");
				Condition = First == std::string::npos ? std::string() : Condition.substr(First, Condition.find_last_not_of(" \t\r") - First + 1);
				if (Word == "if" || Word == "ifdef" || Word == "ifndef")
				{
					// Blocks with other conditions are pushed too, so that each #endif pops the
					// block it belongs to. The match is exact: a compound condition that merely
					// mentions the macro is an ordinary one.
					Blocks.push_back({Word == "if" && Condition == "WITH_EDITORONLY_DATA", false});
				}
				else if ((Word == "else" || Word == "elif") && !Blocks.empty())
				{
					// An #elif leaves the first branch just as #else does, so the tokens after it
					// no longer count as editor-only.
					Blocks.back().bElse = true;
				}
				else if (Word == "endif" && !Blocks.empty())
				{
					Blocks.pop_back();
				}
			}
			bool IsEditorOnly() const
			{
				// One enclosing editor-only block is enough, however many ordinary conditions are
				// nested inside it.
				for (const FBlock& Block : Blocks)
				{
					if (Block.bEditorOnly && !Block.bElse)
					{
						return true;
					}
				}
				return false;
			}

		private:
			struct FBlock
			{
				bool bEditorOnly;
				bool bElse;
			};
			std::vector<FBlock> Blocks;
		};

		// Splits C++ text into identifiers, numbers, strings and punctuation; comments and
		// preprocessor lines are dropped.
		std::vector<FToken> Tokenize(const std::string& Text)
		{
			std::vector<FToken> Tokens;
			FConditionStack Conditions;
			int Line = 1;
			// True until something other than white space is met on the line, so an indented '#'
			// starts a directive while one in the middle of a line does not.
			bool bLineStart = true;
			size_t I = 0;
			while (I < Text.size())
			{
				const char C = Text[I];
				if (C == '\n')
				{
					++Line;
					bLineStart = true;
					++I;
					continue;
				}
				if (std::isspace(static_cast<unsigned char>(C)))
				{
					++I;
					continue;
				}
				if (C == '#' && bLineStart)
				{
					const size_t DirectiveStart = I;
					while (I < Text.size() && Text[I] != '\n')
					{
						// A backslash before the newline continues the directive. The newline is
						// stepped over here, so it has to be counted here as well.
						if (Text[I] == '\\' && I + 1 < Text.size() && Text[I + 1] == '\n')
						{
							++Line;
							++I;
						}
						++I;
					}
					// The stack must change before the next token is made, since each token copies
					// the state at that moment. The newline ending the directive is left for the
					// main loop, which counts it and sets bLineStart again.
					Conditions.Directive(Text.substr(DirectiveStart, I - DirectiveStart));
					continue;
				}
				bLineStart = false;
				if (C == '/' && I + 1 < Text.size() && Text[I + 1] == '/')
				{
					while (I < Text.size() && Text[I] != '\n')
					{
						++I;
					}
					continue;
				}
				if (C == '/' && I + 1 < Text.size() && Text[I + 1] == '*')
				{
					I += 2;
					while (I + 1 < Text.size() && !(Text[I] == '*' && Text[I + 1] == '/'))
					{
						Line += Text[I] == '\n';
						++I;
					}
					I += 2;
					continue;
				}
				if (C == '"' || C == '\'')
				{
					// A literal may span lines, and errors should point to where it begins.
					const int StartLine = Line;
					std::string Value;
					++I;
					while (I < Text.size() && Text[I] != C)
					{
						// The backslash and the character after it are both kept, so an escaped
						// quote does not end the literal. DefaultValueText resolves the escapes
						// later.
						if (Text[I] == '\\' && I + 1 < Text.size())
						{
							Value += Text[I];
							++I;
						}
						Line += Text[I] == '\n';
						Value += Text[I];
						++I;
					}
					++I;
					// Double-quoted text loses its quotes and is flagged as a string. A character
					// literal keeps its quotes and is not flagged, so ';' in quotes still differs
					// from a plain semicolon token.
					Tokens.push_back({C == '"' ? Value : std::string(1, C) + Value + std::string(1, C), StartLine, C == '"', Conditions.IsEditorOnly()});
					continue;
				}
				if (std::isalnum(static_cast<unsigned char>(C)) || C == '_')
				{
					size_t End = I;
					// A dot belongs to the token only if it began with a digit: 1.5f is one token,
					// while A.B is three.
					while (End < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[End])) || Text[End] == '_' || (std::isdigit(static_cast<unsigned char>(C)) && Text[End] == '.')))
					{
						++End;
					}
					Tokens.push_back({Text.substr(I, End - I), Line, false, Conditions.IsEditorOnly()});
					I = End;
					continue;
				}
				// The scope operator is one token, so tests for a lone ":" (access labels, base
				// lists, bit-fields) are not triggered by a qualified name.
				if (C == ':' && I + 1 < Text.size() && Text[I + 1] == ':')
				{
					Tokens.push_back({"::", Line, false, Conditions.IsEditorOnly()});
					I += 2;
					continue;
				}
				// Everything else is split into single characters, so ">>" closing nested
				// templates gives two ">" tokens and the bracket counts come out even.
				Tokens.push_back({std::string(1, C), Line, false, Conditions.IsEditorOnly()});
				++I;
			}
			return Tokens;
		}

		// C++ keywords such as const pass this test too; it looks at the first character and does
		// not consult a list of reserved words.
		bool IsIdentifier(const FToken& Token)
		{
			return !Token.bString && !Token.Text.empty() && (std::isalpha(static_cast<unsigned char>(Token.Text[0])) || Token.Text[0] == '_');
		}

		// These sets are strict: ParseSpecifiers reports a keyword outside the set as an error, so
		// a new specifier has to be added here first. The keys within meta=(...) are not checked
		// against them.
		const std::set<std::string> ClassKeywords = {"Abstract", "Blueprintable", "BlueprintType", "Config", "DefaultConfig", "Transient", "MinimalAPI", "meta"};
		const std::set<std::string> StructKeywords = {"BlueprintType", "meta"};
		const std::set<std::string> EnumKeywords = {"BlueprintType", "meta"};
		const std::set<std::string> PropertyKeywords = {"EditAnywhere", "EditDefaultsOnly", "VisibleAnywhere", "BlueprintReadWrite", "BlueprintReadOnly",
			"BlueprintAssignable", "Config", "Transient", "SaveGame", "NonTransactional", "TextExportTransient", "NonPIEDuplicateTransient", "DuplicateTransient",
			"Instanced", "Category", "meta"};
		const std::set<std::string> FunctionKeywords = {"BlueprintCallable", "BlueprintPure", "BlueprintNativeEvent", "BlueprintImplementableEvent",
			"CustomThunk", "Client", "Reliable", "Category", "meta"};

		// Recursive descent over the token list. A helper moves Pos past what it accepts or
		// records an error; there is no rewinding. Pos and Error are not reset, so an instance
		// serves one header.
		class FParser
		{
		public:
			FParser(const std::string& InFileName, std::vector<FToken> InTokens)
				: FileName(InFileName), Tokens(std::move(InTokens))
			{
			}

			// Returns true when no error was recorded. Declarations are appended to Out as they
			// are read, so after a failure it may hold part of the header.
			bool Run(FHeader& Out, std::string& OutError)
			{
				Out.FileName = FileName;
				while (Pos < Tokens.size() && Error.empty())
				{
					const std::string& Text = Tokens[Pos].Text;
					if (Text == "UCLASS" || Text == "UINTERFACE")
					{
						ParseClass(Out, Text == "UINTERFACE" ? ETypeKind::Interface : ETypeKind::Class);
					}
					else if (Text == "USTRUCT")
					{
						ParseClass(Out, ETypeKind::Struct);
					}
					else if (Text == "UENUM")
					{
						ParseEnum(Out);
					}
					else if (Text.rfind("DECLARE_DYNAMIC_", 0) == 0)
					{
						// The prefix test above covers the whole macro family; ParseDelegate works
						// out the variant from the macro's name.
						ParseDelegate(Out);
					}
					else if (Text == "class" && Pos + 1 < Tokens.size() && IsNativeInterface(Out, Tokens[Pos + 1].Text))
					{
						ParseNativeInterface(Out);
					}
					else
					{
						++Pos;
					}
				}
				OutError = Error;
				return Error.empty();
			}

		private:
			// Keeps the first message, so a caller may report a general error after a helper has
			// reported a precise one. The false result lets callers write "return Fail(...)". A
			// message looks like "Thing.h(12): error: ...".
			bool Fail(int Line, const std::string& Message)
			{
				if (Error.empty())
				{
					Error = FileName + "(" + std::to_string(Line) + "): error: " + Message;
				}
				return false;
			}
			// At the end of the input the line of the last token is used, or 1 if there are no
			// tokens at all.
			int LineHere() const { return Pos < Tokens.size() ? Tokens[Pos].Line : (Tokens.empty() ? 1 : Tokens.back().Line); }
			// False for string literals and at the end of the input. A loop of the form "until
			// At(x)" therefore needs an end test of its own or a step that fails there.
			bool At(const char* Text) const { return Pos < Tokens.size() && !Tokens[Pos].bString && Tokens[Pos].Text == Text; }
			bool Expect(const char* Text)
			{
				if (!At(Text))
				{
					return Fail(LineHere(), std::string("'") + Text + "' expected");
				}
				++Pos;
				return true;
			}
			// On failure Pos and Out are left as they were.
			bool ReadIdentifier(std::string& Out)
			{
				if (Pos >= Tokens.size() || !IsIdentifier(Tokens[Pos]))
				{
					return Fail(LineHere(), "a name is expected");
				}
				Out = Tokens[Pos++].Text;
				return true;
			}
			// Skips an API export macro ("ENGINE_API").
			void SkipApiMacro()
			{
				// The length test comes first because the subtraction below it would wrap around
				// for shorter tokens.
				if (Pos < Tokens.size() && Tokens[Pos].Text.size() > 4 && Tokens[Pos].Text.compare(Tokens[Pos].Text.size() - 4, 4, "_API") == 0)
				{
					++Pos;
				}
			}

			// "( a, b=c, meta=(k=v, k2) )".
			bool ParseSpecifiers(FSpecifiers& Out, const char* Macro, const std::set<std::string>& Allowed)
			{
				// Remembered so that an unterminated list is reported where it opens and not at
				// the end of the file.
				const int Line = LineHere();
				if (!Expect("("))
				{
					return false;
				}
				while (!At(")"))
				{
					if (Pos >= Tokens.size())
					{
						return Fail(Line, std::string("unterminated ") + Macro);
					}
					std::string Key;
					if (!ReadIdentifier(Key))
					{
						return false;
					}
					if (!Allowed.count(Key))
					{
						// ReadIdentifier has already moved on, so the offending key is the token
						// before Pos.
						return Fail(Tokens[Pos - 1].Line, std::string("unknown specifier '") + Key + "' in " + Macro);
					}
					std::string Value;
					if (At("="))
					{
						++Pos;
						if (Key == "meta")
						{
							if (!ParseMeta(Out))
							{
								return false;
							}
							// The pairs go to Out.Meta, while an empty "meta" entry in Keywords
							// lets Has("meta") report that the block was there.
							Out.Keywords.push_back({Key, ""});
							if (At(","))
							{
								++Pos;
							}
							continue;
						}
						if (!ReadValue(Value))
						{
							return false;
						}
					}
					Out.Keywords.push_back({Key, Value});
					if (At(","))
					{
						// After a comma the loop tests for ")" again, so a trailing comma is
						// accepted.
						++Pos;
					}
					else if (!At(")"))
					{
						return Fail(LineHere(), std::string("',' or ')' expected in ") + Macro);
					}
				}
				++Pos;
				return true;
			}

			bool ReadValue(std::string& Out)
			{
				if (Pos >= Tokens.size())
				{
					return Fail(LineHere(), "a value is expected");
				}
				// The first token is taken whatever it is: a string, a number or a word.
				Out = Tokens[Pos++].Text;
				// Dotted or scoped values ("Game.Sub", "A::B").
				while (Pos + 1 < Tokens.size() && (At(".") || At("::") || At("|")))
				{
					// Each round takes a separator and the token after it, so A | B becomes "A|B".
					// The loop condition makes sure that both exist.
					Out += Tokens[Pos].Text + Tokens[Pos + 1].Text;
					Pos += 2;
				}
				return true;
			}

			bool ParseMeta(FSpecifiers& Out)
			{
				if (!Expect("("))
				{
					return false;
				}
				// Needs no end test: ReadIdentifier fails when the tokens run out. A key without
				// "=" is stored with an empty value. ParseEnum uses this method for UMETA as well.
				while (!At(")"))
				{
					std::string Key;
					if (!ReadIdentifier(Key))
					{
						return false;
					}
					std::string Value;
					if (At("="))
					{
						++Pos;
						if (!ReadValue(Value))
						{
							return false;
						}
					}
					Out.Meta.push_back({Key, Value});
					if (At(","))
					{
						++Pos;
					}
					else if (!At(")"))
					{
						return Fail(LineHere(), "',' or ')' expected in meta");
					}
				}
				++Pos;
				return true;
			}

			// Pos is on the macro when this is called, so Type.Line is the macro's line and not
			// that of the class keyword.
			void ParseClass(FHeader& Out, ETypeKind Kind)
			{
				FTypeDecl Type;
				Type.Kind = Kind;
				Type.Line = LineHere();
				const char* Macro = Kind == ETypeKind::Struct ? "USTRUCT" : (Kind == ETypeKind::Interface ? "UINTERFACE" : "UCLASS");
				++Pos;
				if (!ParseSpecifiers(Type.Specifiers, Macro, Kind == ETypeKind::Struct ? StructKeywords : ClassKeywords))
				{
					return;
				}
				if (!At("class") && !At("struct"))
				{
					Fail(LineHere(), std::string("'class' or 'struct' expected after ") + Macro);
					return;
				}
				++Pos;
				SkipApiMacro();
				if (!ReadIdentifier(Type.Name))
				{
					return;
				}
				if (At("final"))
				{
					++Pos;
				}
				if (At(":"))
				{
					++Pos;
					bool bFirst = true;
					while (!At("{") && Pos < Tokens.size())
					{
						// Access and virtual are dropped from the base list; only the names of the
						// bases are kept.
						if (At("public") || At("protected") || At("private") || At("virtual"))
						{
							++Pos;
							continue;
						}
						std::string Base;
						if (!ReadIdentifier(Base))
						{
							return;
						}
						while (At("::") || At("<"))
						{
							// Qualified or template bases are kept whole.
							Base += Tokens[Pos++].Text;
							if (Pos < Tokens.size())
							{
								Base += Tokens[Pos++].Text;
							}
						}
						if (bFirst)
						{
							// The first base is taken as the parent, and those after it go to
							// OtherBases in the order written.
							Type.Super = Base;
						}
						else
						{
							Type.OtherBases.push_back(Base);
						}
						bFirst = false;
						if (At(","))
						{
							++Pos;
						}
					}
				}
				// A struct may stand alone, but a class or interface without a base is refused.
				if (Kind != ETypeKind::Struct && Type.Super.empty())
				{
					Fail(Type.Line, Type.Name + " must derive from a reflected class");
					return;
				}
				if (!Expect("{"))
				{
					return;
				}
				// The starting access depends on the macro and not on the class or struct keyword
				// that was written.
				ParseBody(Type, Kind == ETypeKind::Struct ? EAccess::Public : EAccess::Private);
				// Lines count from 1, so a BodyLine of 0 means that no GENERATED_BODY variant was
				// met directly inside the type.
				if (Error.empty() && Type.BodyLine == 0)
				{
					Fail(Type.Line, Type.Name + " has no GENERATED_BODY()");
					return;
				}
				Out.Types.push_back(std::move(Type));
			}

			bool IsNativeInterface(const FHeader& Header, const std::string& Name) const
			{
				// Expects Pos to be on "class", with Name as the token after it. The cheap test on
				// the name avoids a search through the types for most classes.
				if (Name.size() < 2 || Name[0] != 'I')
				{
					return false;
				}
				for (const FTypeDecl& Type : Header.Types)
				{
					if (Type.Kind == ETypeKind::Interface && IsInterfacePair(Type.Name, Name))
					{
						// Requiring "{" or ":" next lets a forward declaration such as "class
						// IThing;" pass without being parsed as a definition.
						return Pos + 2 < Tokens.size() && (Tokens[Pos + 2].Text == "{" || Tokens[Pos + 2].Text == ":");
					}
				}
				return false;
			}

			void ParseNativeInterface(FHeader& Out)
			{
				FTypeDecl Type;
				Type.Kind = ETypeKind::NativeInterface;
				Type.Line = LineHere();
				++Pos;
				ReadIdentifier(Type.Name);
				// The base list is skipped and not recorded.
				while (!At("{") && Pos < Tokens.size())
				{
					++Pos;
				}
				if (!Expect("{"))
				{
					return;
				}
				ParseBody(Type, EAccess::Private);
				if (Error.empty() && Type.BodyLine == 0)
				{
					Fail(Type.Line, Type.Name + " has no GENERATED_BODY()");
					return;
				}
				Out.Types.push_back(std::move(Type));
			}

			// Declarations at depth 1 until the closing brace of the type.
			void ParseBody(FTypeDecl& Type, EAccess Access)
			{
				// The opening brace has already been consumed, hence 1. Deeper levels are only
				// counted, so the contents of inline function bodies and nested types are not
				// searched for macros.
				int Depth = 1;
				while (Pos < Tokens.size() && Error.empty())
				{
					const FToken& Token = Tokens[Pos];
					if (Token.bString)
					{
						// Skipped before the brace tests, so that a "}" inside a literal does not
						// close the type.
						++Pos;
						continue;
					}
					if (Token.Text == "{")
					{
						++Depth;
						++Pos;
						continue;
					}
					if (Token.Text == "}")
					{
						++Pos;
						if (--Depth == 0)
						{
							return;
						}
						continue;
					}
					if (Depth != 1)
					{
						++Pos;
						continue;
					}
					if ((Token.Text == "public" || Token.Text == "protected" || Token.Text == "private") && Pos + 1 < Tokens.size() && Tokens[Pos + 1].Text == ":")
					{
						// Applies to the members that follow, until the next label. Access is a
						// by-value copy, so nested parsing cannot change it.
						Access = Token.Text == "public" ? EAccess::Public : (Token.Text == "protected" ? EAccess::Protected : EAccess::Private);
						Pos += 2;
						continue;
					}
					if (Token.Text == "GENERATED_BODY" || Token.Text == "GENERATED_UCLASS_BODY" || Token.Text == "GENERATED_USTRUCT_BODY")
					{
						Type.BodyLine = Token.Line;
						++Pos;
						if (!Expect("(") || !Expect(")"))
						{
							return;
						}
						continue;
					}
					if (Token.Text == "UPROPERTY")
					{
						ParseProperty(Type, Access);
						continue;
					}
					if (Token.Text == "UFUNCTION")
					{
						ParseFunction(Type, Access);
						continue;
					}
					++Pos;
				}
				// Reached when the tokens run out or a member failed. In the second case Fail
				// keeps the member's own message.
				Fail(Type.Line, Type.Name + " is not closed");
			}

			// Tokens of one declaration up to ';' (or a function body), nested brackets kept.
			std::vector<FToken> ReadDeclaration(bool& bHadBody)
			{
				// Expects Pos to be just after the macro's specifiers. All three bracket kinds
				// share one counter, so a ";" inside any of them does not end the declaration.
				std::vector<FToken> Result;
				bHadBody = false;
				int Parens = 0;
				while (Pos < Tokens.size())
				{
					const FToken& Token = Tokens[Pos];
					if (!Token.bString && Parens == 0 && Token.Text == ";")
					{
						++Pos;
						return Result;
					}
					if (!Token.bString && Parens == 0 && Token.Text == "{" && EndsWithParameterList(Result))
					{
						// A brace after a parameter list is a body and is thrown away. Any other
						// brace, as in "int32 X{5};", is an initialiser and stays in the result.
						bHadBody = true;
						SkipBraces();
						if (At(";"))
						{
							++Pos;
						}
						return Result;
					}
					if (!Token.bString && (Token.Text == "(" || Token.Text == "{" || Token.Text == "["))
					{
						++Parens;
					}
					if (!Token.bString && (Token.Text == ")" || Token.Text == "}" || Token.Text == "]"))
					{
						--Parens;
					}
					Result.push_back(Token);
					++Pos;
				}
				return Result;
			}

			// A function's parameter list, possibly followed by qualifiers ("const", "override", ...):
			// a brace after it opens the body.
			static bool EndsWithParameterList(const std::vector<FToken>& Result)
			{
				// Walks backwards over the qualifiers: "void F() const override" reaches ")" and
				// is a function, while "int32 X" stops at X and is not.
				for (size_t Index = Result.size(); Index > 0; --Index)
				{
					const std::string& Text = Result[Index - 1].Text;
					if (Text == ")")
					{
						return true;
					}
					if (Text != "const" && Text != "override" && Text != "final" && Text != "noexcept")
					{
						return false;
					}
				}
				return false;
			}

			void SkipBraces()
			{
				// Must be called on the "{". The do-while raises Depth to 1 before the condition
				// is tested for the first time.
				int Depth = 0;
				do
				{
					if (At("{"))
					{
						++Depth;
					}
					else if (At("}"))
					{
						--Depth;
					}
					++Pos;
				} while (Pos < Tokens.size() && Depth > 0);
			}

			static std::string JoinType(const std::vector<FToken>& Tokens, size_t Begin, size_t End)
			{
				// A space goes only between two words that would otherwise run together: the
				// tokens of "const TArray< int32 > *" give "const TArray<int32>*".
				std::string Out;
				for (size_t I = Begin; I < End; ++I)
				{
					const std::string& Text = Tokens[I].Text;
					const bool bWord = IsIdentifier(Tokens[I]);
					if (!Out.empty() && bWord && (std::isalnum(static_cast<unsigned char>(Out.back())) || Out.back() == '_'))
					{
						Out += ' ';
					}
					Out += Text;
				}
				return Out;
			}

			void ParseProperty(FTypeDecl& Type, EAccess Access)
			{
				FPropertyDecl Property;
				Property.Line = LineHere();
				Property.Access = Access;
				// Taken from the UPROPERTY token itself, so it must be read before Pos moves on.
				Property.bEditorOnly = Tokens[Pos].bEditorOnly;
				++Pos;
				if (!ParseSpecifiers(Property.Specifiers, "UPROPERTY", PropertyKeywords))
				{
					return;
				}
				bool bHadBody = false;
				std::vector<FToken> Decl = ReadDeclaration(bHadBody);
				// The name is the last identifier before '=', '{', '[' or the end.
				size_t End = Decl.size();
				// Within template arguments the stop characters are ignored. For "TMap<FName,
				// int32> Map = {}" End lands on "=", the name is "Map" and the type
				// "TMap<FName,int32>". Nothing from End onwards is stored.
				int Angle = 0;
				for (size_t I = 0; I < Decl.size(); ++I)
				{
					const std::string& Text = Decl[I].Text;
					Angle += Text == "<" ? 1 : (Text == ">" ? -1 : 0);
					if (Angle == 0 && (Text == "=" || Text == "{" || Text == "[" || Text == ":"))
					{
						if (Text == ":")
						{
							Fail(Property.Line, "bit-field properties are not supported; use bool");
							return;
						}
						End = I;
						break;
					}
				}
				// At least two tokens are needed, one for the type and one for the name.
				if (End < 2 || !IsIdentifier(Decl[End - 1]))
				{
					Fail(Property.Line, "a property declaration 'Type Name;' is expected after UPROPERTY");
					return;
				}
				Property.Name = Decl[End - 1].Text;
				Property.Type = JoinType(Decl, 0, End - 1);
				Type.Properties.push_back(std::move(Property));
			}

			bool ParseParams(const std::vector<FToken>& Decl, size_t Open, size_t Close, std::vector<FParamDecl>& Out, int Line)
			{
				size_t Start = Open + 1;
				int Depth = 0;
				for (size_t I = Open + 1; I <= Close; ++I)
				{
					const std::string& Text = Decl[I].Text;
					if (I < Close && (Text == "(" || Text == "<" || Text == "{"))
					{
						++Depth;
						continue;
					}
					if (I < Close && (Text == ")" || Text == ">" || Text == "}"))
					{
						--Depth;
						continue;
					}
					if ((Text == "," && Depth == 0) || I == Close)
					{
						// An empty range is skipped, which is how "()" yields no parameters.
						if (I > Start && !ParseParam(Decl, Start, I, Out, Line))
						{
							return false;
						}
						Start = I + 1;
					}
				}
				return true;
			}

			// The text graphs show for a C++ default argument: a number (without its float suffix),
			// true or false, a string or name literal (TEXT(...), FName(...) and FString(...)
			// unwrapped), an enumerator without its scope, "None" for NAME_None and nullptr.
			static bool DefaultValueText(const std::vector<FToken>& Decl, size_t Begin, size_t End, std::string& Out)
			{
				// Holds pointers into Decl, with wrappers and parentheses left out:
				// FName(TEXT("Root")) is reduced to the single string token Root.
				std::vector<const FToken*> Tokens;
				for (size_t I = Begin; I < End; ++I)
				{
					const std::string& Text = Decl[I].Text;
					const bool bWrapper = !Decl[I].bString && (Text == "TEXT" || Text == "FName" || Text == "FString");
					if (bWrapper || (!Decl[I].bString && (Text == "(" || Text == ")")))
					{
						continue;
					}
					Tokens.push_back(&Decl[I]);
				}
				if (Tokens.size() == 1 && Tokens[0]->bString)
				{
					// The token keeps its escapes; the default is the text itself (\n and \t
					// stand for their characters, any other escaped character for itself).
					Out.clear();
					const std::string& Text = Tokens[0]->Text;
					for (size_t I = 0; I < Text.size(); ++I)
					{
						if (Text[I] == '\\' && I + 1 < Text.size())
						{
							++I;
							Out += Text[I] == 'n' ? '\n' : (Text[I] == 't' ? '\t' : Text[I]);
							continue;
						}
						Out += Text[I];
					}
					return true;
				}
				std::string Sign;
				if (Tokens.size() == 2 && !Tokens[0]->bString && (Tokens[0]->Text == "-" || Tokens[0]->Text == "+"))
				{
					// A plus sign is dropped: "+5" becomes "5", while "-1.5f" becomes "-1.5".
					Sign = Tokens[0]->Text == "-" ? "-" : "";
					Tokens.erase(Tokens.begin());
				}
				if (Tokens.size() == 1 && std::isdigit(static_cast<unsigned char>(Tokens[0]->Text[0])))
				{
					std::string Number = Tokens[0]->Text;
					const bool bHex = Number.size() > 2 && Number[0] == '0' && (Number[1] == 'x' || Number[1] == 'X');
					// For hexadecimal the letter f is a digit and must stay: 0xFFu loses only its
					// u, whereas 2.0f loses its f.
					while (!Number.empty() && std::string(bHex ? "uUlL" : "fFuUlL").find(Number.back()) != std::string::npos)
					{
						Number.pop_back();
					}
					if (bHex)
					{
						// Graphs read decimal.
						if (Number.size() < 3 || Number.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos || Number.size() > 18)
						{
							// The limit of 18 characters is "0x" plus 16 digits, the most that
							// fits in 64 bits; without it stoull could throw.
							return false;
						}
						Number = std::to_string(std::stoull(Number.substr(2), nullptr, 16));
					}
					Out = Sign + Number;
					return !Number.empty();
				}
				// A sign in front of anything but a number is refused, and so is an empty default.
				if (!Sign.empty() || Tokens.empty() || Tokens[0]->bString)
				{
					return false;
				}
				const std::string& Word = Tokens[0]->Text;
				if (Tokens.size() == 1 && (Word == "true" || Word == "false"))
				{
					Out = Word;
					return true;
				}
				if (Tokens.size() == 1 && (Word == "NAME_None" || Word == "nullptr" || Word == "NULL"))
				{
					Out = "None";
					return true;
				}
				// EThing::Value, or EThing::Type-style namespaced enumerators (the last name counts);
				// enums are named E..., so FVector::ZeroVector is not taken for one.
				if (Tokens.size() >= 3 && Tokens.size() % 2 == 1 && Word[0] == 'E' && IsIdentifier(*Tokens.back()))
				{
					// An odd count means names with "::" between them, checked in pairs:
					// EThing::Type::Value has five tokens and yields "Value".
					for (size_t I = 1; I < Tokens.size(); I += 2)
					{
						if (Tokens[I]->Text != "::" || !IsIdentifier(*Tokens[I + 1]))
						{
							return false;
						}
					}
					Out = Tokens.back()->Text;
					return true;
				}
				return false;
			}

			bool ParseParam(const std::vector<FToken>& Decl, size_t Begin, size_t End, std::vector<FParamDecl>& Out, int Line)
			{
				std::vector<FToken> Parts;
				bool bPassByRef = false;
				size_t DefaultBegin = 0;
				for (size_t I = Begin; I < End; ++I)
				{
					if (Decl[I].Text == "UPARAM")
					{
						// UPARAM(ref) makes a non-const reference an input; other specifiers add nothing.
						int Depth = 0;
						for (++I; I < End; ++I)
						{
							Depth += Decl[I].Text == "(" ? 1 : (Decl[I].Text == ")" ? -1 : 0);
							bPassByRef |= Depth == 1 && Decl[I].Text == "ref";
							if (Depth == 0)
							{
								break;
							}
						}
						continue;
					}
					if (Decl[I].Text == "=" && !Decl[I].bString)
					{
						// Zero can stand for "no default" because I + 1 is at least 1.
						DefaultBegin = I + 1;
						break;
					}
					Parts.push_back(Decl[I]);
				}
				if (Parts.size() < 2 || !IsIdentifier(Parts.back()))
				{
					return Fail(Line, "every parameter of a UFUNCTION needs a type and a name");
				}
				FParamDecl Param;
				Param.bPassByRef = bPassByRef;
				Param.Name = Parts.back().Text;
				if (DefaultBegin != 0)
				{
					Param.bHasDefault = true;
					if (!DefaultValueText(Decl, DefaultBegin, End, Param.DefaultValue))
					{
						return Fail(Line, "the default value of parameter " + Param.Name + " is not a literal, enumerator, NAME_None or nullptr");
					}
				}
				// With the name removed, a reference has its "&" at the end, which the next test
				// relies on.
				Parts.pop_back();
				if (!Parts.empty() && Parts.back().Text == "&")
				{
					Param.bReference = true;
					Parts.pop_back();
				}
				// const is taken out of the type for references only: "const FString& Name" gives
				// the type FString with both flags set, while "const AActor* Who" keeps const in
				// its type.
				if (Param.bReference && !Parts.empty() && Parts.front().Text == "const")
				{
					Param.bConst = true;
					Parts.erase(Parts.begin());
				}
				Param.Type = JoinType(Parts, 0, Parts.size());
				Out.push_back(Param);
				return true;
			}

			// Wildcard metadata must name parameters the function has: a graph would otherwise give
			// a pin no type, or type a group by a pin that is not in it.
			bool CheckParameterMeta(const FFunctionDecl& Function)
			{
				static const char* const Keys[] = {"ArrayParm", "ArrayTypeDependentParams", "SetParam", "MapParam", "MapKeyParam", "MapValueParam", "CustomStructureParam"};
				for (const auto& Entry : Function.Specifiers.Meta)
				{
					if (std::find(std::begin(Keys), std::end(Keys), Entry.first) == std::end(Keys))
					{
						continue;
					}
					std::string Name;
					std::istringstream List(Entry.second);
					// The value may list several names, as in "A, B". An empty value gives no
					// rounds and so passes.
					while (std::getline(List, Name, ','))
					{
						// For a blank name the search returns npos and everything is erased; npos
						// + 1 then wraps to 0, which is valid for the empty string. The test below
						// refuses the name.
						Name.erase(0, Name.find_first_not_of(" \t"));
						Name.erase(Name.find_last_not_of(" \t") + 1);
						const bool bKnown = std::any_of(Function.Params.begin(), Function.Params.end(), [&Name](const FParamDecl& Param) { return Param.Name == Name; });
						if (Name.empty() || !bKnown)
						{
							return Fail(Function.Line, "meta " + Entry.first + " of " + Function.Name + " names '" + Name + "', which is not one of its parameters");
						}
					}
				}
				return true;
			}

			void ParseFunction(FTypeDecl& Type, EAccess Access)
			{
				FFunctionDecl Function;
				Function.Line = LineHere();
				Function.Access = Access;
				++Pos;
				if (!ParseSpecifiers(Function.Specifiers, "UFUNCTION", FunctionKeywords))
				{
					return;
				}
				bool bHadBody = false;
				std::vector<FToken> Decl = ReadDeclaration(bHadBody);
				size_t Open = 0;
				while (Open < Decl.size() && Decl[Open].Text != "(")
				{
					++Open;
				}
				// Needs at least a return type and a name before the first "(", so a constructor
				// is rejected.
				if (Open < 2 || Open == Decl.size() || !IsIdentifier(Decl[Open - 1]))
				{
					Fail(Function.Line, "a function declaration is expected after UFUNCTION");
					return;
				}
				Function.Name = Decl[Open - 1].Text;
				size_t First = 0;
				// These words are not part of the return type; of the four, only static is
				// recorded.
				while (First < Open - 1 && (Decl[First].Text == "static" || Decl[First].Text == "virtual" || Decl[First].Text == "FORCEINLINE" || Decl[First].Text == "inline"))
				{
					Function.bStatic |= Decl[First].Text == "static";
					++First;
				}
				Function.ReturnType = JoinType(Decl, First, Open - 1);
				int Depth = 0;
				size_t Close = Open;
				// Finds the parenthesis that matches Open, passing over nested ones such as those
				// in default values.
				for (; Close < Decl.size(); ++Close)
				{
					Depth += Decl[Close].Text == "(" ? 1 : (Decl[Close].Text == ")" ? -1 : 0);
					if (Depth == 0)
					{
						break;
					}
				}
				if (Close == Decl.size() || !ParseParams(Decl, Open, Close, Function.Params, Function.Line))
				{
					Fail(Function.Line, "malformed parameter list");
					return;
				}
				for (size_t I = Close + 1; I < Decl.size(); ++I)
				{
					// Looks behind the parameter list only, so a const in the return type or in a
					// parameter does not mark the function.
					Function.bConst |= Decl[I].Text == "const";
				}
				if (!CheckParameterMeta(Function))
				{
					return;
				}
				Type.Functions.push_back(std::move(Function));
			}

			void ParseEnum(FHeader& Out)
			{
				FTypeDecl Type;
				Type.Kind = ETypeKind::Enum;
				Type.Line = LineHere();
				++Pos;
				if (!ParseSpecifiers(Type.Specifiers, "UENUM", EnumKeywords) || !Expect("enum"))
				{
					return;
				}
				if (At("class"))
				{
					Type.bEnumClass = true;
					++Pos;
				}
				if (!ReadIdentifier(Type.Name))
				{
					return;
				}
				// An underlying type such as ": uint8" is skipped and not recorded.
				while (!At("{") && Pos < Tokens.size())
				{
					++Pos;
				}
				if (!Expect("{"))
				{
					return;
				}
				while (!At("}") && Pos < Tokens.size())
				{
					std::string Name;
					if (!ReadIdentifier(Name))
					{
						return;
					}
					Type.Enumerators.push_back(Name);
					// Added for every enumerator, with or without UMETA, so that both lists share
					// the same index.
					Type.EnumeratorMeta.emplace_back();
					int Depth = 0;
					// Skips an explicit value up to the next comma outside parentheses, so the
					// comma in "A = F(1, 2)" does not start a new enumerator. A UMETA met on the
					// way is parsed into the entry just added.
					while (Pos < Tokens.size() && !(Depth == 0 && (At(",") || At("}"))))
					{
						if (Depth == 0 && At("UMETA"))
						{
							++Pos;
							if (!ParseMeta(Type.EnumeratorMeta.back()))
							{
								return;
							}
							continue;
						}
						Depth += At("(") ? 1 : (At(")") ? -1 : 0);
						++Pos;
					}
					if (At(","))
					{
						++Pos;
					}
				}
				if (!Expect("}"))
				{
					return;
				}
				Out.Types.push_back(std::move(Type));
			}

			void ParseDelegate(FHeader& Out)
			{
				FDelegateDecl Delegate;
				Delegate.Line = LineHere();
				const std::string Macro = Tokens[Pos].Text;
				Delegate.bMulticast = Macro.find("MULTICAST") != std::string::npos;
				const bool bRetVal = Macro.find("RetVal") != std::string::npos;
				++Pos;
				if (!Expect("("))
				{
					return;
				}
				// Starts with one empty argument to fill; each comma outside brackets opens
				// another, so "TMap<A, B>" stays in one piece.
				std::vector<std::vector<FToken>> Args(1);
				int Depth = 0;
				while (Pos < Tokens.size() && !(Depth == 0 && At(")")))
				{
					if (At("(") || At("<"))
					{
						++Depth;
					}
					if (At(")") || At(">"))
					{
						--Depth;
					}
					if (Depth == 0 && At(","))
					{
						Args.emplace_back();
					}
					else
					{
						Args.back().push_back(Tokens[Pos]);
					}
					++Pos;
				}
				if (!Expect(")"))
				{
					return;
				}
				size_t Index = 0;
				// In the RetVal variants the return type comes before the name, so the name is
				// then the second argument.
				if (bRetVal)
				{
					Delegate.ReturnType = JoinType(Args[0], 0, Args[0].size());
					++Index;
				}
				if (Index >= Args.size() || Args[Index].size() != 1)
				{
					Fail(Delegate.Line, "a delegate name is expected in " + Macro);
					return;
				}
				Delegate.Name = Args[Index++][0].Text;
				// After the name, types and names alternate: (FOnHit, int32, Damage) leaves two
				// arguments, which make one parameter.
				if ((Args.size() - Index) % 2 != 0)
				{
					Fail(Delegate.Line, "delegate parameters come as type, name pairs in " + Macro);
					return;
				}
				for (; Index + 1 < Args.size(); Index += 2)
				{
					std::vector<FToken> Param = Args[Index];
					// Joins the type and name into an ordinary parameter, so ParseParam applies
					// the same const and reference rules as for functions. A missing name becomes
					// an empty token, which ParseParam refuses.
					Param.push_back(Args[Index + 1].empty() ? FToken{"", Delegate.Line, false} : Args[Index + 1][0]);
					std::vector<FParamDecl> Parsed;
					if (!ParseParam(Param, 0, Param.size(), Parsed, Delegate.Line))
					{
						return;
					}
					Delegate.Params.push_back(Parsed[0]);
				}
				Out.Delegates.push_back(std::move(Delegate));
			}

			std::string FileName;
			std::vector<FToken> Tokens;
			size_t Pos = 0;
			// Empty as long as nothing has failed; the main loops test it to decide whether to go
			// on.
			std::string Error;
		};
	}

	bool ParseHeader(const std::string& FileName, const std::string& Text, FHeader& Out, std::string& OutError)
	{
		// A new parser for each call, so nothing carries over between headers. OutError is set to
		// an empty string on success.
		FParser Parser(FileName, Tokenize(Text));
		return Parser.Run(Out, OutError);
	}
}
