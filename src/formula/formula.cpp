// The formula compiler: tokenizer, recursive-descent parser with constant
// folding, and code generation into a flat register program.

#include "formula/formula.h"
#include "formula/number.h"
#include "formula/ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace kal {

using namespace fx;

namespace {

// ---------------------------------------------------------------- messages

enum class Err {
    // Reasons is indexed by int(Err), so both lists must keep the same order: a new value goes at
    // the same place in each.
    CommaRefused,
    UnexpectedCharacter,
    MalformedNumber,
    UnknownLetter,
    UnknownFunction,
    AmbiguousFunction,
    ParenthesisExpected,
    ClosingParenthesisMissing,
    ClosingParenthesisUnmatched,
    EmptyParentheses,
    OperandMissingAfter,
    OperandMissing,
    OperatorMisplaced,
    OperatorMissing,
    TooLong,
    TooDeep,
};

// Every reason a formula can be refused for, in one place.
const char* const Reasons[] = {
    "virgule refusée : le séparateur décimal est le point (écrire 2.5 et non 2,5)",
    "caractère inattendu « %1 »",
    "nombre mal écrit",
    "lettre inconnue « %1 »",
    "fonction inconnue « %1 »",
    "« %1 » est ambigu : écrire %2 pour la fonction, ou %3 pour un produit",
    "la fonction « %1 » doit être suivie de son argument entre parenthèses",
    "parenthèse fermante manquante",
    "parenthèse fermante sans parenthèse ouvrante",
    "parenthèses vides",
    "opérande manquant après « %1 »",
    "opérande manquant",
    "opérateur « %1 » mal placé",
    "opérateur manquant",
    "formule trop longue (plus de 4000 caractères)",
    "formule trop imbriquée",
};

// Compared with the raw text size, blanks included. The number is repeated in the text for
// TooLong, so the two change together.
constexpr int MaxLength = 4000;
// A parenthesis costs one level each in expr, factor and primary. N nested pairs around a number
// take 3(N + 1) levels, so 199 pairs pass and the 200th is refused.
constexpr int MaxDepth = 600; // parser levels: about three per parenthesis

// Thrown by value from any depth of the lexer or parser and caught in Formula::compile, which
// turns it into an empty optional.
struct CompileFailure {
    FormulaError error;
};

[[noreturn]] void fail(Err e, int position, const QString& a1 = {}, const QString& a2 = {},
                       const QString& a3 = {})
{
    QString text = QString::fromUtf8(Reasons[int(e)]);
    // "%3" is tested first because the three-argument text contains "%1" too. The arguments are
    // replaced in a single call, so a marker inside one of them is not expanded again.
    if (text.contains(QLatin1String("%3")))
        text = text.arg(a1, a2, a3);
    else if (text.contains(QLatin1String("%1")))
        text = text.arg(a1);
    throw CompileFailure{FormulaError{text, position}};
}

// ---------------------------------------------------------------- functions

// The function of a name, or -1. Every name beginning with EXPON is EXP.
int functionOf(std::string_view name)
{
    // The comparison is exact and the table is tried in upper case, as the lexer has already
    // folded the letters. Null word slots are skipped.
    for (const OpInfo& o : OpTable)
        for (const char* w : o.words)
            if (w && name == w)
                return o.op;
    if (name.size() >= 5 && name.substr(0, 5) == "EXPON")
        return FExp;
    return -1;
}

// ---------------------------------------------------------------- tokens

enum class Tk { Num, Var, Func, LPar, RPar, Op, End };

// kind decides which of the other fields mean something; the rest keep their defaults.
struct Token {
    Tk kind = Tk::End;
    int pos = 0;   // 1-based position in the text
    double value = 0;
    int index = 0; // variable number, or function op
    char op = 0;   // operator character
    // Lets implicitProduct accept 2P while it refuses digits after a factor.
    bool letter = false; // a number written as a letter (P, PI)
};

// A c of 0 matches no test in Lexer::run, so such a character ends up refused there, and q
// supplies the character shown in the message.
struct Char {
    char c;   // ASCII upper case, or 0 for a character outside ASCII
    QChar q;  // the original character
    int pos;  // 1-based position
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Works on a copy of the text without blanks, each character keeping its place in the original for
// error messages. number() and letters() take the index of their first character, append tokens
// and return the index after the last one used.
class Lexer {
public:
    Lexer(const QString& text, int variableCount) : variableCount_(variableCount)
    {
        for (int i = 0; i < text.size(); ++i) {
            const QChar q = text.at(i);
            if (q.isSpace())
                continue;
            char c = 0;
            if (q.unicode() < 128) {
                c = char(q.unicode());
                // Brackets and braces become parentheses here, so the parser sees one kind and [X)
                // closes like (X).
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
                else if (c == '[' || c == '{')
                    c = '(';
                else if (c == ']' || c == '}')
                    c = ')';
            }
            chars_.push_back(Char{c, q, i + 1});
        }
    }

    bool empty() const { return chars_.empty(); }

    // The list ends with an End token even when there are no characters, which is what lets the
    // parser look at the current token without a bounds check.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        std::size_t i = 0;
        while (i < chars_.size()) {
            const Char& ch = chars_[i];
            const char c = ch.c;
            if (isDigit(c) || c == '.') {
                i = number(i, out);
            } else if (isLetter(c)) {
                i = letters(i, out);
            } else if (c == '(') {
                out.push_back(Token{Tk::LPar, ch.pos});
                ++i;
            } else if (c == ')') {
                out.push_back(Token{Tk::RPar, ch.pos});
                ++i;
            } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '\\' || c == '^') {
                Token t{Tk::Op, ch.pos};
                t.op = c;
                out.push_back(t);
                ++i;
            } else if (c == ',') {
                fail(Err::CommaRefused, ch.pos);
            } else {
                fail(Err::UnexpectedCharacter, ch.pos, QString(ch.q));
            }
        }
        // End stands just after the last non-blank character. For "2*(" it gets position 4, where
        // the missing operand is reported.
        out.push_back(Token{Tk::End, chars_.empty() ? 1 : chars_.back().pos + 1});
        return out;
    }

private:
    // Returns 0 past the end, which is neither digit, letter nor sign, so the scanning loops can
    // look ahead freely and stop by themselves.
    char at(std::size_t i) const { return i < chars_.size() ? chars_[i].c : '\0'; }

    // Digits with an optional "." and decimals, then an optional exponent.
    std::size_t number(std::size_t i, std::vector<Token>& out)
    {
        const int pos = chars_[i].pos;
        std::string intPart, fracPart, expPart;
        while (isDigit(at(i)))
            intPart += at(i++);
        if (at(i) == '.') {
            ++i;
            while (isDigit(at(i)))
                fracPart += at(i++);
        }
        // "5." and ".5" pass; a lone "." does not.
        if (intPart.empty() && fracPart.empty())
            fail(Err::MalformedNumber, pos);
        // The E belongs to the number only if a digit follows it, after an optional sign.
        // Otherwise i stays on the E and letters() reads it: 2EXPON(X) gives the number 2 and then
        // the function.
        if (at(i) == 'E') {
            std::size_t j = i + 1;
            std::string sign;
            if (at(j) == '+' || at(j) == '-')
                sign = at(j++) == '-' ? "-" : "";
            if (isDigit(at(j))) {
                expPart = sign;
                while (isDigit(at(j)))
                    expPart += at(j++);
                i = j;
            }
        }
        // Catches a second point, as in 1.2.3 or 1E2.5.
        if (at(i) == '.' || isDigit(at(i)))
            fail(Err::MalformedNumber, pos);

        // Rebuilt as "int.frac e exp" for the number reader: too large is
        // undefined (an overflow), too small is zero.
        std::string s = intPart.empty() ? std::string("0") : intPart;
        // So ".5" is handed over as "0.5", "5." as "5" and "1.5E+3" as "1.5e3".
        if (!fracPart.empty())
            s += "." + fracPart;
        if (!expPart.empty())
            s += "e" + expPart;
        double v = 0;
        switch (readDecimal(s, v)) {
        case DecimalStatus::Ok:
            break;
        case DecimalStatus::TooLarge:
            // The formula is still accepted; the undefined value goes on into folding or into the
            // constants.
            v = NaN;
            break;
        default:
            fail(Err::MalformedNumber, pos);
        }
        Token t{Tk::Num, pos};
        t.value = v;
        out.push_back(t);
        return i;
    }

    int variableOf(char c) const
    {
        // Several letters may share one variable: with one variable X, T and A are all number 0.
        // The result is also the register number used by the generated code. With no variables
        // every letter gives -1.
        switch (variableCount_) {
        case 1:
            return (c == 'X' || c == 'T' || c == 'A') ? 0 : -1;
        case 2:
            if (c == 'A' || c == 'X')
                return 0;
            return (c == 'T' || c == 'Y') ? 1 : -1;
        case 3:
            if (c == 'X')
                return 0;
            if (c == 'Y')
                return 1;
            return c == 'Z' ? 2 : -1;
        default:
            return -1;
        }
    }

    // A run of letters: variables, P or PI, and a function name that must be
    // followed by "(". Variable letters and P multiply what follows them.
    std::size_t letters(std::size_t i, std::vector<Token>& out)
    {
        std::string run;
        // Parallel to run: pos[k] is the place of run[k] in the original text, needed because
        // blanks may have stood between the letters.
        std::vector<int> pos;
        while (isLetter(at(i))) {
            run += at(i);
            pos.push_back(chars_[i].pos);
            ++i;
        }
        // RAC3: the only name with a digit.
        if (at(i) == '3' && at(i + 1) == '(' && run.size() >= 3
            && run.compare(run.size() - 3, 3, "RAC") == 0) {
            // The 3 is taken only when "(" follows; otherwise it is left to be read as a number.
            run += '3';
            pos.push_back(chars_[i].pos);
            ++i;
        }
        const bool paren = at(i) == '(';

        // A is a variable only with one or two variables. The whole run must equal the name, so
        // the product written with "*" passes, the "*" having ended the run.
        if (paren && variableCount_ >= 1 && variableCount_ <= 2) {
            // An English arc name would silently read as a product.
            // English name, function meant, the product it would read as.
            static const char* const ambiguous[][3] = {
                {"ATAN", "ARCTAN", "A*TAN"},       {"ASIN", "ARCSIN", "A*SIN"},
                {"ACOS", "ARCCOS", "A*COS"},       {"ATANH", "ARCTANH", "A*TANH"},
                {"ASINH", "ARCSINH", "A*SINH"},    {"ACOSH", "ARCCOSH", "A*COSH"},
                {"ACOTAN", "ARCCOTAN", "A*COTAN"}, {"ACOT", "ARCCOTAN", "A*COTAN"},
                {"ACOTH", "ARCCOTANH", "A*COTH"}};
            for (const auto& a : ambiguous)
                if (run == a[0])
                    fail(Err::AmbiguousFunction, pos[0], QString::fromLatin1(a[0]),
                         QString::fromLatin1(a[1]) + QStringLiteral("(…)"),
                         QString::fromLatin1(a[2]) + QStringLiteral("(…)"));
        }

        std::size_t k = 0;
        // Reads from the left. A function must reach up to the "(", so the whole remainder is
        // tried first, then a single variable, then P. XEXPON(X) with one variable gives X at k =
        // 0 and the function at k = 1. Each turn advances k, returns or throws.
        while (k < run.size()) {
            const std::string_view rest = std::string_view(run).substr(k);
            if (paren) {
                const int fn = functionOf(rest);
                if (fn >= 0) {
                    Token t{Tk::Func, pos[k]};
                    t.index = fn;
                    out.push_back(t);
                    // i is on the "(", which run() turns into the next token. A Func token is
                    // therefore always followed by LPar, and the parser relies on it.
                    return i;
                }
            }
            const int v = variableOf(run[k]);
            if (v >= 0) {
                Token t{Tk::Var, pos[k]};
                t.index = v;
                out.push_back(t);
                ++k;
                continue;
            }
            if (run[k] == 'P') {
                Token t{Tk::Num, pos[k]};
                t.value = ProgramPi;
                t.letter = true;
                out.push_back(t);
                const bool nextIsName = paren && functionOf(rest.substr(1)) >= 0;
                k += (k + 1 < run.size() && run[k + 1] == 'I' && !nextIsName) ? 2 : 1;
                continue;
            }
            // Nothing fits: say what is most likely meant. Without a "(",
            // a function name that covers this letter (ABSX, XSIN2) is the
            // likeliest.
            for (std::size_t s0 = 0; !paren && s0 <= k; ++s0) {
                const std::string_view from = std::string_view(run).substr(s0);
                // Longest name first, and s0 + len > k keeps only names that cover letter k. In
                // XEXPON2 with one variable, X is read, then the E at k = 1 fails; s0 = 1 finds
                // EXPON and the error points at position 2.
                for (std::size_t len = from.size(); len >= 2 && s0 + len > k; --len) {
                    const std::string_view name = from.substr(0, len);
                    if (functionOf(name) >= 0)
                        fail(Err::ParenthesisExpected, pos[s0],
                             QString::fromLatin1(name.data(), int(name.size())));
                }
            }
            // A run ending in 3 ends in RAC3, a name in itself, so the message is left to blame
            // the letter in front of it.
            if (paren && !rest.empty() && rest.back() != '3')
                fail(Err::UnknownFunction, pos[k], QString::fromLatin1(rest.data(), int(rest.size())));
            // Without a "(" the loop above has already tried these prefixes, at s0 = k, so this
            // one serves the runs ending in RAC3.
            for (std::size_t len = rest.size(); len >= 2; --len) {
                const std::string_view name = rest.substr(0, len);
                if (functionOf(name) >= 0)
                    fail(Err::ParenthesisExpected, pos[k],
                         QString::fromLatin1(name.data(), int(name.size())));
            }
            fail(Err::UnknownLetter, pos[k], QString(QChar(run[k])));
        }
        return i;
    }

    std::vector<Char> chars_;
    int variableCount_;
};

// ---------------------------------------------------------------- syntax tree

struct Node {
    enum Kind { Num, Var, Un, Bin } kind = Num;
    int op = 0;     // instruction op for Un and Bin
    double value = 0;
    int var = 0;
    // Indexes into Parser::nodes rather than pointers, since the vector moves as it grows.
    // Children are pushed before their parent, so their indexes are smaller; -1 means no operand.
    int a = -1, b = -1;
};

// One method per level of the grammar, the loosest binding first. Each starts at the current
// token, consumes what it recognises and returns the index of its node. The token list is held by
// reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::vector<Token>& toks) : t_(toks) {}

    int parse()
    {
        // expr() stops at the first token it cannot use, so anything but End here is an error: a
        // stray ")" in "X)", a missing operator in "X2".
        const int root = expr();
        const Token& k = cur();
        if (k.kind == Tk::RPar)
            fail(Err::ClosingParenthesisUnmatched, k.pos);
        if (k.kind != Tk::End)
            fail(Err::OperatorMissing, k.pos);
        return root;
    }

    std::vector<Node> nodes;

private:
    const Token& cur() const { return t_[i_]; }
    // Needs i_ >= 1: callers either test it or have just read a factor.
    const Token& prev() const { return t_[i_ - 1]; }
    bool isOp(char c) const { return cur().kind == Tk::Op && cur().op == c; }

    struct Depth {
        explicit Depth(Parser& p) : p_(p)
        {
            // If this throws, the destructor does not run and depth_ stays one too high, which
            // does not matter because the failure ends the parse.
            if (++p_.depth_ > MaxDepth)
                fail(Err::TooDeep, p_.cur().pos);
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    int num(double v)
    {
        Node n;
        n.kind = Node::Num;
        n.value = v;
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }

    int unary(int op, int a)
    {
        // The folded operand stays in nodes with nothing pointing to it. Folding also turns the
        // exponent of X^-2 into the plain constant -2.
        if (nodes[a].kind == Node::Num)
            return num(unaryFn(op)(nodes[a].value));
        Node n;
        n.kind = Node::Un;
        n.op = op;
        n.a = a;
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }

    int binary(int op, int a, int b)
    {
        // Only two constant operands fold and terms are not regrouped: 1+2+X becomes 3+X, but
        // X+1+2 keeps both additions, so rounding follows the order written.
        if (nodes[a].kind == Node::Num && nodes[b].kind == Node::Num) {
            // Squares and cubes fold as the evaluators compute them.
            const double x = nodes[a].value, e = nodes[b].value;
            if (op == OpPow && e == 2)
                return num(sqr(x));
            if (op == OpPow && e == 3)
                return num(cube(x));
            return num(binaryFn(op)(x, e));
        }
        Node n;
        n.kind = Node::Bin;
        n.op = op;
        n.a = a;
        n.b = b;
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }

    // sum := term (("+" | "-") term)*
    int expr()
    {
        Depth d(*this);
        int left = term();
        while (isOp('+') || isOp('-')) {
            const int op = cur().op == '+' ? OpAdd : OpSub;
            ++i_;
            // Folding into left makes the operators group from the left: 7-2-3 is (7-2)-3 = 2.
            left = binary(op, left, term());
        }
        return left;
    }

    // Where a textbook writes a product without "*".
    bool implicitProduct() const
    {
        // Never in front of a number written with digits (2 3, X2, (X)2).
        const Token& next = cur();
        // A number token passes only if it was written as a letter, as in 2P; besides that, a
        // variable, a function or "(" may follow.
        if (next.kind == Tk::Num ? !next.letter
                                 : next.kind != Tk::Var && next.kind != Tk::Func
                                       && next.kind != Tk::LPar)
            return false;
        const Tk before = prev().kind;
        return before == Tk::Num || before == Tk::Var || before == Tk::RPar;
    }

    // term := factor (("*" | "/" | "\" | implicit) factor)*
    int term()
    {
        int left = factor();
        for (;;) {
            int op;
            if (isOp('*'))
                op = OpMul;
            else if (isOp('/'))
                op = OpDiv;
            else if (isOp('\\'))
                op = OpIDiv;
            else if (implicitProduct()) {
                // No token is consumed, there being no operator. The product ranks with "*" and
                // "/" and also groups from the left, so 1/2X is (1/2)*X.
                left = binary(OpMul, left, factor());
                continue;
            } else
                return left;
            ++i_;
            left = binary(op, left, factor());
        }
    }

    // factor := ("+" | "-") factor | power
    int factor()
    {
        Depth d(*this);
        if (isOp('+')) {
            ++i_;
            return factor();
        }
        if (isOp('-')) {
            ++i_;
            // The sign applies to a whole power: -2^2 is -(2^2) = -4. As signs are read here, 2*-3
            // is accepted as well.
            return unary(OpNeg, factor());
        }
        return power();
    }

    // power := primary ("^" exponent)?   exponent := ("+" | "-") exponent | power
    int power()
    {
        const int base = primary();
        if (!isOp('^'))
            return base;
        ++i_;
        // exponent() comes back to power(), so powers group from the right: 2^3^2 is 2^9 = 512.
        return binary(OpPow, base, exponent());
    }

    int exponent()
    {
        // A chain of powers recurses through here without passing factor(), so it needs its own
        // depth count. A sign covers the rest of the chain: 2^-2^2 is 2^-4 = 0.0625.
        Depth d(*this);
        if (isOp('+')) {
            ++i_;
            return exponent();
        }
        if (isOp('-')) {
            ++i_;
            return unary(OpNeg, exponent());
        }
        return power();
    }

    int group()
    {
        // Kept so that an unclosed or empty pair is reported at its opening parenthesis, not where
        // the reading stopped.
        const Token open = cur(); // "("
        ++i_;
        if (cur().kind == Tk::RPar)
            fail(Err::EmptyParentheses, open.pos);
        const int inner = expr();
        if (cur().kind == Tk::End)
            fail(Err::ClosingParenthesisMissing, open.pos);
        // The inner expression ended early, as at the 2 of "(X2)", reported at position 3.
        if (cur().kind != Tk::RPar)
            fail(Err::OperatorMissing, cur().pos);
        ++i_;
        return inner;
    }

    int primary()
    {
        Depth d(*this);
        const Token k = cur();
        switch (k.kind) {
        case Tk::Num:
            ++i_;
            return num(k.value);
        case Tk::Var: {
            ++i_;
            Node n;
            n.kind = Node::Var;
            n.var = k.index;
            nodes.push_back(n);
            return int(nodes.size()) - 1;
        }
        case Tk::Func: {
            ++i_;
            return unary(k.index, group());
        }
        case Tk::LPar:
            return group();
        case Tk::RPar:
            if (i_ > 0 && prev().kind == Tk::LPar)
                fail(Err::EmptyParentheses, prev().pos);
            // In "(2*)" the error points at the "*", position 3, rather than at the parenthesis.
            if (i_ > 0 && prev().kind == Tk::Op)
                fail(Err::OperandMissingAfter, prev().pos, QString(QChar(prev().op)));
            fail(Err::ClosingParenthesisUnmatched, k.pos);
        case Tk::Op:
            // "+" and "-" do not arrive here, since factor() and exponent() take them as signs. In
            // 2**3 the second "*" is refused at position 3.
            fail(Err::OperatorMisplaced, k.pos, QString(QChar(k.op)));
        case Tk::End:
            if (i_ > 0 && prev().kind == Tk::Op)
                fail(Err::OperandMissingAfter, prev().pos, QString(QChar(prev().op)));
            fail(Err::OperandMissing, k.pos);
        }
        fail(Err::OperandMissing, k.pos);
    }

    const std::vector<Token>& t_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

} // namespace

// ---------------------------------------------------------------- code generation

// Turns the folded tree into register instructions. Registers: 0..2 the
// variables, then the constants, then the temporaries. A result register
// is never one of the instruction's operands, so the block evaluator's
// loops never alias.
struct FormulaCompiler {
    const std::vector<Node>& nodes;
    std::vector<Formula::Instr> code;
    std::vector<double> consts;
    // Grows only when all are taken, so its final size is the largest number of temporaries alive
    // at once.
    std::vector<bool> busy; // temporaries in use

    // Operands while generating: kind in the top bits.
    enum : int { KVar = 0, KConst = 1 << 20, KTemp = 2 << 20, KMask = 3 << 20 };

    int constant(double v)
    {
        // Compared bit by bit: == would merge 0 with -0, which differ as divisors, and would never
        // find a NaN again.
        for (std::size_t i = 0; i < consts.size(); ++i)
            if (std::memcmp(&consts[i], &v, sizeof v) == 0)
                return KConst | int(i);
        consts.push_back(v);
        return KConst | int(consts.size() - 1);
    }

    int allocTemp()
    {
        for (std::size_t i = 0; i < busy.size(); ++i)
            if (!busy[i]) {
                busy[i] = true;
                return KTemp | int(i);
            }
        busy.push_back(true);
        return KTemp | int(busy.size() - 1);
    }

    void release(int o)
    {
        if ((o & KMask) == KTemp)
            busy[o & ~KMask] = false;
    }

    int put(int op, int a, int b = 0, int c = 0)
    {
        // The result is allocated before the operands are released; the other order could hand an
        // operand's register back as the result. In a chain of functions the temporaries therefore
        // alternate between t0 and t1.
        const int dst = allocTemp();
        release(a);
        if (b != a)
            release(b);
        // Omitted operands are 0, which reads as variable 0, and release() ignores variables.
        if (c != a && c != b)
            release(c);
        Formula::Instr in;
        in.op = std::uint8_t(op);
        in.dst = std::uint16_t(dst);
        // Operands are still in generation form; fixed up once the number
        // of constants is known. Stored in 32-bit form below.
        pending.push_back({a, b, c, dst});
        code.push_back(in);
        return dst;
    }

    struct Pending {
        int a, b, c, dst;
    };
    // Parallel to code: entry i holds the operands of instruction i until compile() numbers the
    // registers.
    std::vector<Pending> pending;

    // Is node n a product (a*b, or a^2 as a*a)? Gives its factors.
    bool product(int n, int& fa, int& fb) const
    {
        const Node& k = nodes[n];
        if (k.kind != Node::Bin)
            return false;
        if (k.op == OpMul) {
            fa = k.a;
            fb = k.b;
            return true;
        }
        if (k.op == OpPow && nodes[k.b].kind == Node::Num && nodes[k.b].value == 2) {
            // Equal indexes tell gen() to compute the factor once and use its register twice.
            fa = fb = k.a;
            return true;
        }
        return false;
    }

    // Returns where the value of node n will be. Constants and variables emit nothing; other nodes
    // emit their operands first. Each temporary is consumed by a single instruction, which is why
    // put() may release it at once.
    int gen(int n)
    {
        const Node& k = nodes[n];
        switch (k.kind) {
        case Node::Num:
            return constant(k.value);
        case Node::Var:
            return KVar | k.var;
        case Node::Un:
            return put(k.op, gen(k.a));
        case Node::Bin:
            break;
        }
        int fa, fb;
        if (k.op == OpAdd || k.op == OpSub) {
            // a*b+c, c+a*b, a*b-c and c-a*b in one instruction.
            if (product(k.a, fa, fb)) {
                // If both sides are products, the left one is fused and the right one is computed
                // first as z: X*Y-Z*X becomes t0 = Z*X, then X*Y - t0.
                const int x = gen(fa);
                const int y = fa == fb ? x : gen(fb);
                const int z = gen(k.b);
                return put(k.op == OpAdd ? OpMulAdd : OpMulSub, x, y, z);
            }
            if (product(k.b, fa, fb)) {
                const int z = gen(k.a);
                const int x = gen(fa);
                const int y = fa == fb ? x : gen(fb);
                return put(k.op == OpAdd ? OpMulAdd : OpNMulAdd, x, y, z);
            }
            // x + (-y) is x - y, and x - (-y) is x + y, exactly.
            const Node& kb = nodes[k.b];
            // Reached only when neither side is a product. X--Y is parsed as X - (-Y) and comes
            // out as a single addition.
            if (kb.kind == Node::Un && kb.op == OpNeg) {
                const int x = gen(k.a);
                const int y = gen(kb.a);
                return put(k.op == OpAdd ? OpSub : OpAdd, x, y);
            }
        }
        if (k.op == OpPow && nodes[k.b].kind == Node::Num) {
            const double e = nodes[k.b].value;
            if (e == 1)
                return gen(k.a); // undefined stays undefined
            // Squares within a sum have already gone into a fused instruction: X^2+1 is X*X+1 and
            // does not get here.
            if (e == 2)
                return put(OpSqr, gen(k.a));
            if (e == 3)
                return put(OpCube, gen(k.a));
        }
        const int x = gen(k.a);
        const int y = gen(k.b);
        return put(k.op, x, y);
    }
};

// ---------------------------------------------------------------- Formula

Formula::Formula() = default;

int Formula::variableCount() const { return variableCount_; }
bool Formula::isConstant() const { return constant_; }

QString FormulaError::message() const
{
    // Position 0 marks an error about the whole text, such as its length.
    if (position <= 0)
        return reason;
    return QStringLiteral("%1 (position %2)").arg(reason).arg(position);
}

std::optional<Formula> Formula::compile(const QString& text, int variableCount, FormulaError* err)
{
    // The letters and the register layout both stop at three variables.
    variableCount = std::clamp(variableCount, 0, 3);
    try {
        if (text.size() > MaxLength)
            fail(Err::TooLong, 0);
        Lexer lexer(text, variableCount);
        Formula f;
        f.variableCount_ = variableCount;
        // Blank text is not an error: it gives a formula with nothing set but its variable count.
        if (lexer.empty())
            return f;
        // Must stay a named local, because the parser refers to it until parse() returns.
        const std::vector<Token> toks = lexer.run();
        Parser parser(toks);
        const int root = parser.parse();

        const Node& r = parser.nodes[root];
        if (r.kind == Node::Num) {
            f.constant_ = true;
            // An infinite result counts as undefined, like a number too large to read.
            f.constValue_ = isFinite(r.value) ? r.value : NaN;
            return f;
        }

        FormulaCompiler c{parser.nodes, {}, {}, {}, {}};
        const int res = c.gen(root);
        const int nc = int(c.consts.size());
        const int nt = int(c.busy.size());
        // Final numbers need the constant count, hence the wait until gen() is done. With two
        // constants, constant 1 becomes register 3 + 1 = 4 and temporary 0 becomes 3 + 2 = 5.
        auto reg = [&](int o) -> std::uint16_t {
            switch (o & FormulaCompiler::KMask) {
            case FormulaCompiler::KVar: return std::uint16_t(o);
            case FormulaCompiler::KConst: return std::uint16_t(3 + (o & ~FormulaCompiler::KMask));
            default: return std::uint16_t(3 + nc + (o & ~FormulaCompiler::KMask));
            }
        };
        for (std::size_t i = 0; i < c.code.size(); ++i) {
            const auto& p = c.pending[i];
            Instr& in = c.code[i];
            in.dst = reg(p.dst);
            in.a = reg(p.a);
            if (isBinary(in.op) || isTernary(in.op))
                in.b = reg(p.b);
            if (isTernary(in.op))
                in.c = reg(p.c);
        }
        // Operands that are the previous instruction's result.
        for (std::size_t i = 1; i < c.code.size(); ++i) {
            Instr& in = c.code[i];
            const std::uint16_t prev = c.code[i - 1].dst;
            // acc tells which operand, 1 to 3, is the previous result, 0 being left for none set
            // here. If two operands share that register, the first one is named.
            if (in.a == prev)
                in.acc = 1;
            else if ((isBinary(in.op) || isTernary(in.op)) && in.b == prev)
                in.acc = 2;
            else if (isTernary(in.op) && in.c == prev)
                in.acc = 3;
        }
        // False for a formula such as "X", which has no instruction and whose result is the
        // variable's own register. Tested before OpEnd is appended, so that back() is a real
        // instruction.
        f.accResult_ = !c.code.empty() && c.code.back().dst == reg(res);
        Instr end;
        end.op = OpEnd;
        c.code.push_back(end);
        f.code_ = std::move(c.code);
        f.consts_ = std::move(c.consts);
        f.maxStack_ = nt;
        // Three registers are set aside for variables whatever their count, as reg() assumes.
        f.registerCount_ = 3 + nc + nt;
        f.result_ = reg(res);
        f.constant_ = false;
        return f;
    } catch (const CompileFailure& e) {
        // On success err is left untouched.
        if (err)
            *err = e.error;
        return std::nullopt;
    }
}

QString Formula::dump() const
{
    if (constant_)
        return QStringLiteral("constante %1\n").arg(eval(0), 0, 'g', 17);
    const int nc = int(consts_.size());
    // Undoes the numbering of compile(): registers below 3 are variables, the next nc constants
    // shown by value, the rest temporaries. X^2+1 lists one instruction, from v1, v1 and 1 into
    // t0.
    auto name = [&](int r) -> QString {
        if (r < 3)
            return QStringLiteral("v%1").arg(r + 1);
        if (r < 3 + nc)
            return QString::number(consts_[r - 3], 'g', 17);
        return QStringLiteral("t%1").arg(r - 3 - nc);
    };
    QString s;
    for (const Instr& in : code_) {
        if (in.op == OpEnd)
            break;
        s += name(in.dst) + QStringLiteral(" = ") + QString::fromLatin1(opName(in.op)) + QLatin1Char(' ')
            + name(in.a);
        if (isBinary(in.op) || isTernary(in.op))
            s += QStringLiteral(", ") + name(in.b);
        if (isTernary(in.op))
            s += QStringLiteral(", ") + name(in.c);
        s += QLatin1Char('\n');
    }
    s += QStringLiteral("résultat ") + name(result_) + QLatin1Char('\n');
    return s;
}

} // namespace kal
