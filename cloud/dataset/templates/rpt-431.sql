 select FSTYLE,SUM(FAMOUNT) from piperfinance where 1=1 group by FSTYLE 
