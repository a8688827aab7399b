#include "shader/KeMacroBudget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{

struct Token
{
    std::string text;
    int line = 0;
    bool spaceBefore = false;
};

bool isIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Logical lines (continuations joined, comments as white space) as tokens.
// Only identifiers, '(' ')' ',' '#' '##' and '...' matter here; any other
// character is a token of its own, which over-counts and so stays safe.
std::vector<std::vector<Token>> tokenizeLines(std::string_view text)
{
    std::vector<std::vector<Token>> lines(1);
    int line = 1;
    bool space = false;
    size_t i = 0;
    const auto at = [&](size_t n) { return n < text.size() ? text[n] : '\0'; };
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '\\' && (at(i + 1) == '\n' || (at(i + 1) == '\r' && at(i + 2) == '\n')))
        {
            i += at(i + 1) == '\n' ? 2 : 3;
            ++line;
            space = true;
        }
        else if (c == '\n')
        {
            ++i;
            ++line;
            lines.emplace_back();
            space = false;
        }
        else if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            space = true;
        }
        else if (c == '/' && at(i + 1) == '/')
        {
            while (i < text.size() && text[i] != '\n')
                ++i;
        }
        else if (c == '/' && at(i + 1) == '*')
        {
            // A comment is one space, even across lines.
            i += 2;
            while (i < text.size() && !(text[i] == '*' && at(i + 1) == '/'))
                line += text[i++] == '\n';
            i += 2;
            space = true;
        }
        else
        {
            size_t end = i + 1;
            if (isIdentifierStart(c))
                while (end < text.size() && isIdentifierChar(text[end]))
                    ++end;
            else if (std::isdigit(static_cast<unsigned char>(c)))
                while (end < text.size() && (isIdentifierChar(text[end]) || text[end] == '.'))
                    ++end;
            else if (c == '"' || c == '\'')
            {
                while (end < text.size() && text[end] != c && text[end] != '\n')
                    end += text[end] == '\\' ? 2 : 1;
                end = std::min(end + 1, text.size());
            }
            else if (c == '#' && at(i + 1) == '#')
                end = i + 2;
            else if (c == '.' && at(i + 1) == '.' && at(i + 2) == '.')
                end = i + 3;
            lines.back().push_back({std::string(text.substr(i, end - i)), line, space});
            i = end;
            space = false;
        }
    }
    return lines;
}

// Upper bound of a token sequence's expansion: c + k * a, a being the size
// of the arguments of the function-like macro whose body it is.
struct Size
{
    double c = 0;
    double k = 0;

    Size& operator+=(const Size& other)
    {
        c += other.c;
        k += other.k;
        return *this;
    }
};

Size maxOf(const Size& a, const Size& b)
{
    return {std::max(a.c, b.c), std::max(a.k, b.k)};
}

// A function-like macro of size `fn` called with arguments of size `args`.
Size applied(const Size& fn, const Size& args)
{
    return {fn.c + fn.k * args.c, fn.k * args.k};
}

struct Definition
{
    std::string name;
    bool functionLike = false;
    std::vector<std::string> params;
    std::vector<Token> body;
    bool takesWrittenArguments = false; // '#' or '##' in the body

    bool isParam(const std::string& word) const
    {
        return functionLike && std::find(params.begin(), params.end(), word) != params.end();
    }
};

// The costliest function-like macro, with the runner-up for that macro's
// own body: it cannot call itself, whatever its arguments name.
struct WorstCall
{
    double c[2] = {1, 1};
    double k[2] = {1, 1};
    const Definition* cOwner = nullptr;
    const Definition* kOwner = nullptr;

    static void rank(double value, const Definition* d, double (&best)[2], const Definition*& owner)
    {
        if (value > best[0])
        {
            if (owner != d)
                best[1] = best[0];
            best[0] = value;
            owner = d;
        }
        else if (owner != d && value > best[1])
            best[1] = value;
    }
    void add(const Definition* d, const Size& size)
    {
        rank(size.c, d, c, cOwner);
        rank(size.k, d, k, kOwner);
    }
    Size excluding(const Definition* d) const
    {
        return {d && d == cOwner ? c[1] : c[0], d && d == kOwner ? k[1] : k[0]};
    }
    bool operator==(const WorstCall& other) const
    {
        return c[0] == other.c[0] && c[1] == other.c[1] && k[0] == other.k[0] && k[1] == other.k[1];
    }
};

// One use of the sequence's largest top-level item, for the error text.
struct Culprit
{
    double size = 0;
    std::string name;
    int line = 0;
};

struct Priced
{
    Size size;
    // The expansion may end in a name that takes the '(' after it.
    bool mayCall = false;
};

// Pricing steps before the bound gives up and refuses; far above what the
// macros of a real shader take, small enough to stay a few milliseconds.
constexpr long long kMaxWork = 4'000'000;
constexpr size_t kNone = static_cast<size_t>(-1);

} // namespace

struct KeMacroBudget::Model
{
    struct Text
    {
        std::string fileName;
        std::vector<std::vector<Token>> uses;
    };

    double maxTokens = 0;
    std::unordered_multimap<std::string, Definition> macros;
    std::vector<Text> texts;
    std::vector<const Definition*> definitionOrder;
    // Every name the texts' uses and the macro bodies mention.
    std::unordered_set<std::string> used;
    mutable bool redefinesUsedName = false;
    std::set<std::pair<std::string, size_t>> seen;

    // Priced once per round; see price().
    mutable WorstCall worstCall;
    mutable double worstObject = 1;
    mutable std::map<const Definition*, Priced> memo;
    // The macros being expanded, outermost first; `touched` in price() is the
    // shallowest of them a sequence referred to (none: kNone).
    mutable std::vector<std::string> expanding;
    mutable long long work = 0;
    mutable bool gaveUp = false;
    // What priceUses found for the first pricedTexts texts with the
    // definitions of settledMacros.
    struct UseTotal
    {
        double tokens = 0;
        Culprit culprit;
    };
    mutable UseTotal priced;
    mutable size_t pricedTexts = 0;
    mutable size_t settledMacros = 0;
    mutable bool usedWorst = false;
    // The macros whose bodies call through a parameter or a pasted name.
    mutable std::set<const Definition*> indirect;

    void addDirective(const std::vector<Token>& line, Text& text);
    Priced priceDefinition(const Definition& d, size_t& touched) const;
    Priced price(const std::vector<Token>& seq, size_t begin, size_t end, const Definition* ctx,
                 size_t& touched, Culprit* culprit) const;
    void settleWorstCase() const;
    double priceUses(Culprit& culprit) const;
};

void KeMacroBudget::Model::addDirective(const std::vector<Token>& line, Text& text)
{
    if (line.size() < 2)
        return;
    const std::string& keyword = line[1].text;
    if (keyword == "if" || keyword == "elif")
    {
        text.uses.emplace_back(line.begin() + 2, line.end());
        return;
    }
    if (keyword != "define" || line.size() < 3 || !isIdentifierStart(line[2].text[0]))
        return;
    Definition d;
    d.name = line[2].text;
    size_t bodyStart = 3;
    if (line.size() > 3 && line[3].text == "(" && !line[3].spaceBefore)
    {
        d.functionLike = true;
        size_t i = 4;
        for (; i < line.size() && line[i].text != ")"; ++i)
            if (line[i].text == "...")
                d.params.push_back("__VA_ARGS__");
            else if (line[i].text != ",")
                d.params.push_back(line[i].text);
        bodyStart = std::min(i + 1, line.size());
    }
    d.body.assign(line.begin() + static_cast<std::ptrdiff_t>(bodyStart), line.end());
    d.takesWrittenArguments =
        std::any_of(d.body.begin(), d.body.end(),
                    [](const Token& t) { return t.text == "#" || t.text == "##"; });
    definitionOrder.push_back(&macros.emplace(d.name, std::move(d))->second);
}

Priced KeMacroBudget::Model::priceDefinition(const Definition& d, size_t& touched) const
{
    if (const auto found = memo.find(&d); found != memo.end())
        return found->second;
    const size_t depth = expanding.size();
    expanding.push_back(d.name);
    const bool outerUsedWorst = std::exchange(usedWorst, false);
    size_t inner = kNone;
    Priced p = price(d.body, 0, d.body.size(), &d, inner, nullptr);
    if (usedWorst)
        indirect.insert(&d);
    usedWorst = usedWorst || outerUsedWorst;
    expanding.pop_back();
    // An empty expansion still counts one token, which keeps the bound of a
    // macro's own name at least the name.
    if (p.size.c == 0 && p.size.k == 0)
        p.size.c = 1;
    // A size worked out while a macro further out was not expandable is not
    // the size of this macro alone; a reference to itself always stays as is.
    if (inner < depth)
        touched = std::min(touched, inner);
    else
        memo.emplace(&d, p);
    return p;
}

Priced KeMacroBudget::Model::price(const std::vector<Token>& seq, size_t begin, size_t end,
                                   const Definition* ctx, size_t& touched, Culprit* culprit) const
{
    // The closing ')' of the group opening at `open`, or `end`.
    const auto closing = [&](size_t open)
    {
        int depth = 0;
        for (size_t j = open; j < end; ++j)
        {
            depth += seq[j].text == "(" ? 1 : seq[j].text == ")" ? -1 : 0;
            if (depth == 0)
                return j;
        }
        return end;
    };
    const auto opensCall = [&](size_t j) { return j < end && seq[j].text == "("; };
    const auto worstCallOn = [&](size_t open)
    {
        usedWorst = true;
        return applied(worstCall.excluding(ctx),
                       price(seq, open + 1, closing(open), ctx, touched, nullptr).size);
    };

    Priced total;
    for (size_t i = begin; i < end;)
    {
        ++work;
        if (work > kMaxWork)
            return {{1e300, 0}, false};
        const Token& token = seq[i];
        Priced item{{1, 0}, false};
        size_t next = i + 1;
        const auto range = macros.equal_range(token.text);
        const bool isMacro = range.first != range.second;
        const auto out =
            isMacro ? std::find(expanding.begin(), expanding.end(), token.text) : expanding.end();
        if (ctx && ctx->isParam(token.text))
        {
            // The argument may name any macro, so a '(' after it may call any.
            item.size = {0, 1};
            item.mayCall = true;
        }
        else if (token.text == "##")
        {
            // The pasted name may be any macro.
            usedWorst = true;
            item.size = {worstObject, 0};
            item.mayCall = true;
        }
        else if (isMacro && out != expanding.end())
            touched = std::min(touched, static_cast<size_t>(out - expanding.begin()));
        else if (isMacro)
        {
            item.size = {0, 0};
            for (auto d = range.first; d != range.second; ++d)
            {
                const Priced body = priceDefinition(d->second, touched);
                if (!d->second.functionLike)
                {
                    item.size = maxOf(item.size, body.size);
                    item.mayCall = item.mayCall || body.mayCall;
                }
                else if (opensCall(i + 1))
                {
                    const size_t close = closing(i + 1);
                    Size args = price(seq, i + 2, close, ctx, touched, nullptr).size;
                    // Pasting and stringizing take the argument as written.
                    if (d->second.takesWrittenArguments)
                        args.c = std::max(args.c, static_cast<double>(close - i - 2));
                    item.size = maxOf(item.size, applied(body.size, args));
                    item.mayCall = item.mayCall || body.mayCall;
                    next = std::max(next, std::min(close + 1, end));
                }
                else
                {
                    item.size = maxOf(item.size, {1, 0});
                    item.mayCall = true;
                }
            }
        }
        // A name the expansion ends in may take the group that follows.
        if (item.mayCall && opensCall(next))
        {
            item.size += worstCallOn(next);
            next = std::min(closing(next) + 1, end);
            item.mayCall = true;
        }
        if (culprit && item.size.c > culprit->size)
            *culprit = {item.size.c, token.text, token.line};
        total.size += item.size;
        total.mayCall = item.mayCall && next >= end;
        i = next;
    }
    return total;
}

// A call through a parameter or a pasted name is priced as the costliest
// function-like macro. A chain of such calls passes through each macro that
// makes them at most once (a macro is not expanded inside itself), so as
// many rounds as there are such macros, plus one, bound it.
void KeMacroBudget::Model::settleWorstCase() const
{
    worstCall = {};
    worstObject = 1;
    work = 0;
    indirect.clear();
    size_t rounds = 2;
    for (size_t round = 0; round < rounds; ++round)
    {
        memo.clear();
        WorstCall call;
        double object = 1;
        for (const auto& [name, d] : macros)
        {
            size_t outer = kNone;
            const Priced p = priceDefinition(d, outer);
            if (d.functionLike)
                call.add(&d, p.size);
            else
                object = std::max(object, p.size.c);
        }
        rounds = std::max(rounds, indirect.size() + 2);
        const bool settled = call == worstCall && object == worstObject;
        worstCall = call;
        worstObject = object;
        if (settled || work > kMaxWork)
            break;
    }
    memo.clear();
}

// A compile checks again after every include it reads; texts priced before
// keep their price until a new definition could change it.
double KeMacroBudget::Model::priceUses(Culprit& culprit) const
{
    if (settledMacros != macros.size())
    {
        const WorstCall call = worstCall;
        const double object = worstObject;
        settleWorstCase();
        settledMacros = macros.size();
        gaveUp = work > kMaxWork;
        if (redefinesUsedName || !(call == worstCall) || object != worstObject)
        {
            priced = {};
            pricedTexts = 0;
        }
        redefinesUsedName = false;
    }
    for (work = 0; pricedTexts < texts.size() && !gaveUp; ++pricedTexts)
    {
        const Text& text = texts[pricedTexts];
        for (const auto& seq : text.uses)
        {
            size_t outer = kNone;
            Culprit here;
            priced.tokens += price(seq, 0, seq.size(), nullptr, outer, &here).size.c;
            if (here.size > priced.culprit.size)
            {
                priced.culprit = here;
                priced.culprit.name =
                    text.fileName + ":" + std::to_string(here.line) + ": '" + here.name + "'";
            }
        }
        gaveUp = work > kMaxWork;
    }
    culprit = priced.culprit;
    return gaveUp ? 1e300 : priced.tokens;
}

KeMacroBudget::KeMacroBudget(double maxTokens) : model_(std::make_unique<Model>())
{
    model_->maxTokens = maxTokens;
}

KeMacroBudget::~KeMacroBudget() = default;

void KeMacroBudget::addText(std::string_view text, const std::string& fileName)
{
    if (!model_->seen.insert({fileName, std::hash<std::string_view>{}(text)}).second)
        return;
    Model::Text added{fileName, {{}}};
    const size_t definitionsBefore = model_->definitionOrder.size();
    for (const std::vector<Token>& line : tokenizeLines(text))
    {
        if (!line.empty() && line[0].text == "#")
            model_->addDirective(line, added);
        else
            added.uses.front().insert(added.uses.front().end(), line.begin(), line.end());
    }
    // Texts priced before keep their price unless a new definition names
    // something they or a macro body already use.
    const auto mark = [this](const std::vector<Token>& tokens)
    {
        for (const Token& token : tokens)
            if (isIdentifierStart(token.text[0]))
                model_->used.insert(token.text);
    };
    for (size_t d = definitionsBefore; d < model_->definitionOrder.size(); ++d)
        model_->redefinesUsedName =
            model_->redefinesUsedName || model_->used.contains(model_->definitionOrder[d]->name);
    for (size_t d = definitionsBefore; d < model_->definitionOrder.size(); ++d)
        mark(model_->definitionOrder[d]->body);
    for (const auto& seq : added.uses)
        mark(seq);
    model_->texts.push_back(std::move(added));
}

double KeMacroBudget::expandedTokens() const
{
    Culprit ignored;
    return model_->priceUses(ignored);
}

bool KeMacroBudget::check(std::string& outError) const
{
    Culprit culprit;
    const double total = model_->priceUses(culprit);
    if (total <= model_->maxTokens)
        return true;
    char figures[96];
    if (model_->gaveUp)
        std::snprintf(figures, sizeof figures, "macros too entangled to bound their expansion");
    else
        std::snprintf(figures, sizeof figures,
                      "macro expansion could reach %.3g tokens, more than %.0f", total,
                      model_->maxTokens);
    outError = (culprit.name.empty() ? std::string(":1: ''") : culprit.name) + " : " + figures;
    return false;
}
