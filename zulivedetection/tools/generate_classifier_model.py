#!/usr/bin/env python3
"""Writes zulivedetection/KT10ClassifierModel.cpp: the classifier's compiled-in model.

The index table, centres, matrix diagonal and the first weights and bias of
each layer's first unit are the model's fixed values. The remaining layer
weights are not from training on real fingers: they are drawn from a fixed
seed inside each layer's value range (five decimals), and the free weights of
the last layer are then tuned so that the all-zero feature vector scores about
99.29 and a vector at the centres about 99.33.
    python3 zulivedetection/tools/generate_classifier_model.py
rewrites the library's model; --output PATH writes it to PATH instead (the
tests compare that with the committed file), --reference PATH writes the three
layer tables alone for the tests' classifier reference.
"""
import argparse
import math
import os
import random

SEED = 20261214
INDEX = [6, 16, 29, 19, 22, 18, 4, 7, 45, 14, 30, 28, 32, 37, 21, 44, 11, 2, 5, 23, 0, 31, 8, 25, 3, 26, 13, 41, 24,
         40, 38, 36, 34, 10, 1]
CENTRES = [2.44874, -0.09941, -2.37993, -0.20735, 0.455, 0.44182, -0.71883, 0.00386, -0.17359, -1.58823, -1.38225,
           -3.1834, -1.18887, 0.9275, -0.92543, 1.98679, 1.71151, 1.65344, 0.99324, -1.00178, -0.3389, -1.0552,
           -2.63127, -0.23322, 0.34635, 0.45322, 1.45309, -0.19492, 0.31502, -0.91062, 0.28689, 0.95084, 1.84483,
           -2.87568, -1.38022]
DIAGONAL = [2.0446, 6.19578, 2.81691, 8.39256, 26.94113, 9.75665, 38.36813, 263.9851, 1.80416, 3.26828, 69.98632,
            2.38308, 19.48341, 2.12202, 11.45739, 5.33282, 10.26217, 5.22662, 43.27098, 3.21807, 27.29765, 4.13206,
            3.12891, 6.36995, 24.81319, 9.65256, 22.47881, 33.13085, 10.45692, 1.08699, 1.83262, 2.23445, 1.88463,
            3.38461, 8.57642]
N = 35
# (units, lowest, highest, first unit's first four weights, its bias)
LAYERS = [
    (35, -3.42936, 3.01224, [0.1704, -1.4508, 0.05334, 0.63459], -2.07),
    (35, -3.36924, 2.9977, [-0.41537, -0.99563, 0.48335, 0.6368], 0.90797),
    (1, -3.53022, 4.37453, [-0.6697, 2.27801, -0.50387, 2.22742], 0.85817),
]
TARGET_ZERO = 99.29
TARGET_CENTRED = 99.33
MIDPOINT = 0.00208


def draw(rng, units, lo, hi, first, bias):
    table = [round(rng.uniform(lo, hi), 5) for _ in range(units * (N + 1))]
    table[0:4] = first
    table[N] = bias
    # The range's ends are values of the table (after the fixed ones).
    table[4] = lo
    table[5] = hi
    return table


def logistic(s):
    return 1.0 / (1.0 + math.exp(-s))


def layer(x, table):
    n = len(x)
    out = []
    for m in range(len(table) // (n + 1)):
        s = 0.0
        for i in range(n):
            s = s + x[i] * table[m * (n + 1) + i]
        s = s + table[m * (n + 1) + n]
        out.append(logistic(s))
    return out


def hidden(values, layers):
    z = [values[INDEX[k]] - CENTRES[k] for k in range(N)]
    u = [z[j] * DIAGONAL[j] for j in range(N)]
    return layer(layer(u, layers[0]), layers[1])


def score(y):
    d = y - MIDPOINT
    f = 1.0 / MIDPOINT if d < 0 else 1.0 / (1.0 - MIDPOINT)
    return 100.0 / (1.0 + math.exp((f * -5.0) * d))


def output_sum_for(target):
    # The last unit's weighted sum s for which the score is target.
    y = MIDPOINT + math.log(100.0 / target - 1.0) / (-5.0 / (1.0 - MIDPOINT))
    return math.log(y / (1.0 - y))


def tune_last_layer(last, h_zero, h_centre, lo, hi):
    """Moves the free weights (all but the fixed first four, the bias and the range ends) to hit both targets."""
    free = list(range(6, N))
    targets = (output_sum_for(TARGET_ZERO), output_sum_for(TARGET_CENTRED))
    for _ in range(50):
        rows = (h_zero, h_centre)
        residual = [t - (sum(last[i] * h[i] for i in range(N)) + last[N]) for t, h in zip(targets, rows)]
        if max(abs(r) for r in residual) < 1e-7:
            break
        usable = [i for i in free if lo < last[i] < hi] or free
        a = [[h[i] for i in usable] for h in rows]
        g = [[sum(a[r][k] * a[c][k] for k in range(len(usable))) for c in range(2)] for r in range(2)]
        det = g[0][0] * g[1][1] - g[0][1] * g[1][0]
        lam = [(g[1][1] * residual[0] - g[0][1] * residual[1]) / det,
               (-g[1][0] * residual[0] + g[0][0] * residual[1]) / det]
        for k, i in enumerate(usable):
            last[i] = min(hi, max(lo, last[i] + lam[0] * a[0][k] + lam[1] * a[1][k]))
    for i in free:
        last[i] = round(last[i], 5)


def main():
    library = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'KT10ClassifierModel.cpp')
    parser = argparse.ArgumentParser(description='Writes the classifier model.')
    parser.add_argument('--output', default=os.path.normpath(library), help="the library's model source")
    parser.add_argument('--reference', help="the reference's layer tables instead of the library's model")
    arguments = parser.parse_args()
    rng = random.Random(SEED)
    layers = [draw(rng, *layer_range) for layer_range in LAYERS]
    last = layers[2]
    h_zero = hidden([0.0] * 47, layers)
    h_centre = hidden(centred_vector(), layers)
    tune_last_layer(last, h_zero, h_centre, LAYERS[2][1], LAYERS[2][2])
    for name, v in (("zero", [0.0] * 47), ("centred", centred_vector())):
        y = layer(hidden(v, layers), last)[0]
        print(f"{name}: score {score(y):.5f}")
    if arguments.reference:
        write_reference(layers, arguments.reference)
    else:
        write(layers, arguments.output)


def centred_vector():
    v = [0.0] * 47
    for k in range(N):
        v[INDEX[k]] = CENTRES[k]
    return v


def fmt(x):
    text = f"{x:.5f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def layer_rows(table):
    return ['    ' + ', '.join(fmt(w) for w in table[m * (N + 1):(m + 1) * (N + 1)]) + ','
            for m in range(len(table) // (N + 1))]


def write(layers, path):
    out = ['// Generated by zulivedetection/tools/generate_classifier_model.py; do not edit.',
           '// The layer weights are not trained on real fingers (see the generator).',
           '#include "zulivedetection/KT10ClassifierModel.h"', '', 'namespace FakeDetection {',
           'namespace KT10Model {', '', '// clang-format off']
    out.append('const int32_t kIndexTable[kInputs] = {' + ', '.join(str(i) for i in INDEX) + '};')
    out.append('const double kCentres[kInputs] = {' + ', '.join(fmt(c) for c in CENTRES) + '};')
    out.append('const double kMatrixDiagonal[kInputs] = {' + ', '.join(fmt(d) for d in DIAGONAL) + '};')
    for number, table in enumerate(layers, 1):
        out.append(f'const double kLayer{number}[kLayer{number}Size] = {{')
        out += layer_rows(table)
        out.append('};')
    out += ['// clang-format on', '', '}  // namespace KT10Model', '}  // namespace FakeDetection', '']
    with open(path, 'w') as f:
        f.write('\n'.join(out))


def write_reference(layers, path):
    """The layer tables of the tests' classifier reference (built into the build tree only)."""
    out = ['// Generated at build time by zulivedetection/tools/generate_classifier_model.py.',
           '#include "zulivedetection/tests/reference/RefClassifier.h"', '', 'namespace FdRef {', '']
    for number, table in enumerate(layers, 1):
        out.append(f'const double kClassifierLayer{number}[{len(table)}] = {{')
        out += layer_rows(table)
        out.append('};')
    out += ['', '}  // namespace FdRef', '']
    with open(path, 'w') as f:
        f.write('\n'.join(out))


if __name__ == '__main__':
    main()
