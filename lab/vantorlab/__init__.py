"""vantor-lab: the experiment runner and its report (see lab/FORMAT.md)."""
