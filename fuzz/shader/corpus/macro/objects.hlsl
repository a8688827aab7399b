#define A0 1
#define A1 A0 A0
#define A2 A1 A1
#define X X + 1
#define P B B
#define B P P
A2 X P /* c */ // d
"s" 'c' 1.5e+3
