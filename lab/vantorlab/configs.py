"""Configurations of an experiment: "name=arguments of vantor" or
"name=!command" for any other program that writes the competition lines."""
import re
import shlex

# Modes whose solver receives the seed from the driver.
RANDOMIZED_MODES = {"-localSearch", "-hybridSolver", "-slsPrepros", "-partialMaxCSPSolver"}
# Modes whose "v" line lists constraint names (a core or a correction set).
CORE_MODES = {"-muc", "-restoreMUC", "-restoreLS", "-coMSSConstructive", "-coMSSDestructive"}

NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.+-]*$")


class ConfigError(Exception):
    pass


class Config:
    """One configuration.  kind is "vantor" (args: the vantor arguments as
    one string) or "external" (command: a shell command where {} stands for
    the instance path and {seed} for the seed)."""

    def __init__(self, name, kind, text):
        self.name = name
        self.kind = kind
        self.text = text
        if kind == "vantor":
            try:
                self.argv = shlex.split(text)
            except ValueError as e:
                raise ConfigError("configuration %s: %s" % (name, e))
            if not self.argv:
                raise ConfigError("configuration %s has no vantor arguments" % name)
            rest = self.argv[1:] if self.argv[0] == "-decExtN" else self.argv
            self.fixed_seed = bool(rest) and rest[0] == "-seed"
            if self.fixed_seed:
                rest = rest[2:]
            self.mode = rest[0] if rest else ""
            self.randomized = self.mode in RANDOMIZED_MODES and not self.fixed_seed
        else:
            if not text.strip():
                raise ConfigError("configuration %s has an empty command" % name)
            self.argv = None
            self.mode = None
            self.randomized = "{seed}" in text

    @property
    def core_mode(self):
        return self.mode in CORE_MODES

    def to_json(self):
        d = {"name": self.name, "kind": self.kind}
        d["args" if self.kind == "vantor" else "command"] = self.text
        d["randomized"] = self.randomized
        return d

    def command(self, vantor, instance_path, seed):
        """The argv of a run of this configuration (the instance comes on
        standard input as well, and as {} for an external command)."""
        if self.kind == "vantor":
            args = list(self.argv)
            if seed is not None and self.randomized:
                at = 1 if args[0] == "-decExtN" else 0
                args[at:at] = ["-seed", str(seed)]
            return [vantor] + args
        cmd = self.text.replace("{seed}", str(0 if seed is None else seed))
        cmd = cmd.replace("{}", shlex.quote(instance_path))
        return ["/bin/sh", "-c", cmd]


def parse_config(spec):
    name, eq, text = spec.partition("=")
    if not eq:
        raise ConfigError("configuration '%s' is not NAME=ARGUMENTS or NAME=!COMMAND" % spec)
    if not NAME.match(name):
        raise ConfigError("configuration name '%s': use letters, digits and _ . + -" % name)
    if text.startswith("!"):
        return Config(name, "external", text[1:])
    return Config(name, "vantor", text)


def parse_configs(specs):
    configs = [parse_config(s) for s in specs]
    names = [c.name for c in configs]
    for n in names:
        if names.count(n) > 1:
            raise ConfigError("configuration name %s is given twice" % n)
    if not configs:
        raise ConfigError("no configuration given")
    return configs
