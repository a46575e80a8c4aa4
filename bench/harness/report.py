"""One line of the table per measure: name, both medians, ratio, target, verdict."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Target:
    at_least: bool  # "≥ value" when true, "≤ value" otherwise
    value: float
    unit: str = ""

    def met_by(self, measured):
        return measured >= self.value if self.at_least else measured <= self.value

    def __str__(self):
        if self.unit:
            return f"{'≥' if self.at_least else '≤'} {self.value:g} {self.unit}"
        shown = f"{self.value:.2f}".rstrip("0")  # as the table writes ratios: 1.0, 0.6, 0.95
        return f"{'≥' if self.at_least else '≤'} {shown}{'0' if shown.endswith('.') else ''}"


def verdict(met):
    return "ok" if met else "below target"


def pair_line(name, updater, peer, ratio, target):
    """`updater` and `peer` are (label, median, unit) triples."""
    return (f"{name}: {_value(*updater)}, {_value(*peer)}, ratio {ratio:.2f}, target {target}, "
            f"{verdict(target.met_by(ratio))}")


def value_line(name, value, unit, target, extra="", met=None):
    shown = f"{value:.1f} {unit}" + (f" ({extra})" if extra else "")
    return f"{name}: {shown}, target {target}, {verdict(target.met_by(value) if met is None else met)}"


def error_line(name, message):
    return f"{name}: error: {message}"


def _value(label, amount, unit):
    if unit == "s":
        return f"{label} {amount:.3f} s"
    return f"{label} {amount:,.0f}{unit}"
